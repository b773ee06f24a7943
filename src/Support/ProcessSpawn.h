#pragma once

#include <spawn.h>
#include <sys/types.h>

// What posix_spawn is given for a child, with an empty signal mask and SIGPIPE back at its
// default: an ignored signal stays ignored across exec, and the child decides for itself.
// The caller chooses the child's process group and adds its standard descriptors. Every
// failure throws PosixError.
class ProcessSpawn {
public:
    enum class Group {
        // The child leads a group of its own from the moment it exists, so a signal to that
        // group reaches whatever it starts.
        own,
        // The child stays in the caller's group, so a signal to the caller's group reaches
        // it too.
        callers,
    };

    explicit ProcessSpawn(Group group);
    ~ProcessSpawn();

    ProcessSpawn(const ProcessSpawn &) = delete;
    ProcessSpawn &operator=(const ProcessSpawn &) = delete;

    // The child's target descriptor is a copy of our descriptor.
    void duplicate(int descriptor, int target);
    // The child's target descriptor is path opened with flags.
    void open(int target, const char *path, int flags);

    // Starts the executable at path and returns its pid.
    pid_t spawn(const char *path, char *const argv[], char *const environment[]) const;

    // How many spawns this process has attempted so far, from any thread. Every child a
    // process of ours starts goes through spawn(), so an unchanged count says that no
    // child of ours, nor anything it left behind, can have come to exist meanwhile.
    static unsigned long attempts();

private:
    void setAttributes(Group group);

    posix_spawn_file_actions_t m_actions;
    posix_spawnattr_t m_attributes;
};
