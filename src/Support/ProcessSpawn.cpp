/*
 * Wraps posix_spawn's file actions and attributes. The constructor initialises both and sets the
 * signal mask, SIGPIPE's default and, if asked, a new process group. duplicate() and open() queue
 * descriptor actions in call order, and spawn() starts the child with them while counting attempts
 * in a process-wide atomic. Every nonzero result code becomes a PosixError.
 */
#include "Support/ProcessSpawn.h"

#include "Model/PosixError.h"

#include <atomic>
#include <csignal>

namespace {

// Shared by every ProcessSpawn on every thread; attempts() reads it.
std::atomic<unsigned long> spawnAttempts {0};

// posix_spawn functions return the error number instead of setting errno, so result itself is the
// code.
void check(int result)
{
    if (result != 0)
        throw PosixError::fromErrno(result);
}

}

ProcessSpawn::ProcessSpawn(Group group)
{
    posix_spawn_file_actions_init(&m_actions);
    posix_spawnattr_init(&m_attributes);
    // A throwing constructor runs no destructor, so both objects are destroyed here before the
    // exception is rethrown.
    try {
        setAttributes(group);
    } catch (...) {
        posix_spawn_file_actions_destroy(&m_actions);
        posix_spawnattr_destroy(&m_attributes);
        throw;
    }
}

ProcessSpawn::~ProcessSpawn()
{
    posix_spawn_file_actions_destroy(&m_actions);
    posix_spawnattr_destroy(&m_attributes);
}

void ProcessSpawn::setAttributes(Group group)
{
    sigset_t mask;
    sigemptyset(&mask);
    check(posix_spawnattr_setsigmask(&m_attributes, &mask));
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    check(posix_spawnattr_setsigdefault(&m_attributes, &defaults));
    // The mask and the default set take effect only with these flags, and the group only with
    // POSIX_SPAWN_SETPGROUP.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (group == Group::own) {
        // Group 0 makes the child's own pid its group id.
        check(posix_spawnattr_setpgroup(&m_attributes, 0));
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    check(posix_spawnattr_setflags(&m_attributes, flags));
}

void ProcessSpawn::duplicate(int descriptor, int target)
{
    check(posix_spawn_file_actions_adddup2(&m_actions, descriptor, target));
}

void ProcessSpawn::open(int target, const char *path, int flags)
{
    check(posix_spawn_file_actions_addopen(&m_actions, target, path, flags, 0));
}

unsigned long ProcessSpawn::attempts()
{
    return spawnAttempts.load();
}

pid_t ProcessSpawn::spawn(const char *path, char *const argv[], char *const environment[]) const
{
    // Counted before the spawn: one that fails may still have started the child.
    spawnAttempts.fetch_add(1);
    pid_t pid = -1;
    // When posix_spawn fails, check throws, so -1 is never returned.
    check(posix_spawn(&pid, path, &m_actions, &m_attributes, argv, environment));
    return pid;
}
