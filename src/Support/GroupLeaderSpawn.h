#pragma once

#include <spawn.h>
#include <sys/types.h>

// What posix_spawn is given for a child that leads a process group of its own (so a
// signal to the group reaches whatever it starts), with an empty signal mask and SIGPIPE
// back at its default: an ignored signal stays ignored across exec, and the child decides
// for itself. The caller adds the child's standard descriptors. Every failure throws
// PosixError.
class GroupLeaderSpawn {
public:
    GroupLeaderSpawn();
    ~GroupLeaderSpawn();

    GroupLeaderSpawn(const GroupLeaderSpawn &) = delete;
    GroupLeaderSpawn &operator=(const GroupLeaderSpawn &) = delete;

    // The child's target descriptor is a copy of our descriptor.
    void duplicate(int descriptor, int target);
    // The child's target descriptor is path opened with flags.
    void open(int target, const char *path, int flags);

    // Starts the executable at path and returns its pid.
    pid_t spawn(const char *path, char *const argv[], char *const environment[]) const;

private:
    void setAttributes();

    posix_spawn_file_actions_t m_actions;
    posix_spawnattr_t m_attributes;
};
