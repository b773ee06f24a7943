#pragma once

#include <sys/types.h>

#include <thread>

// Kills the worker (its whole group when it leads one, and with it the tools it started,
// which stay in that group) with SIGKILL as soon as the process that launched it exits.
// Neither the worker nor its tools outlive the application, yet nothing ties their life to
// the thread that spawned the worker, as PR_SET_PDEATHSIG would.
//
// Waits on a pidfd of the parent on a thread of its own; on a kernel without pidfds it
// compares getppid() with the parent's pid ten times a second instead.
class ParentProcessWatch {
public:
    // Whether parent is still this process's parent; once it has exited the process
    // belongs to init or a subreaper instead.
    static bool parentIsAlive(pid_t parent);

    enum class Waiter {
        // A thread of the worker's own waits for the parent: whatever thread of the
        // parent started the worker.
        thread,
        // The kernel signals the worker when its parent exits, and no thread waits: only
        // for a parent with a single thread (a host that forks workers), since the signal
        // follows the exit of the parent's thread that forked, not of the parent.
        // Without a second thread a worker also forks, faults and unmaps without
        // interrupting other processors.
        deathSignal,
    };

    ParentProcessWatch(pid_t parent, bool ownsGroup, Waiter waiter = Waiter::thread);
    // Stops watching; the worker is no longer killed when its parent exits.
    ~ParentProcessWatch();

    ParentProcessWatch(const ParentProcessWatch &) = delete;
    ParentProcessWatch &operator=(const ParentProcessWatch &) = delete;

private:
    void watch(pid_t parent, bool ownsGroup) const;

    bool m_deathSignal = false;
    int m_parentDescriptor = -1;
    int m_stopDescriptor = -1;
    std::thread m_thread;
};
