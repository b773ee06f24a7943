/*
 * Kills this process, or its whole group, with SIGKILL once the launching parent exits. One way
 * installs a handler for a real-time signal and asks the kernel to send it on parent death; no
 * thread is started. The other way starts a thread that polls a pidfd of the parent and an
 * eventfd. It falls back to checking getppid every 100 ms when no pidfd can be opened. The
 * destructor writes the eventfd to stop the thread, then joins it before closing both descriptors.
 */
#include "Extractors/ParentProcessWatch.h"

#include <cerrno>
#include <csignal>

#include <poll.h>
#include <sys/prctl.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int fallbackPollMilliseconds = 100;

// Read inside the signal handler, so it is a volatile sig_atomic_t set before the handler is
// installed.
volatile sig_atomic_t deathSignalOwnsGroup = 0;

// A negative pid sends SIGKILL to every process in this process's group. SIGKILL cannot be caught,
// so the process ends here.
void killOnParentExit(int)
{
    ::kill(deathSignalOwnsGroup ? -::getpid() : ::getpid(), SIGKILL);
}

int deathSignal()
{
    return SIGRTMIN;
}

} // namespace

bool ParentProcessWatch::parentIsAlive(pid_t parent)
{
    // Once reparented, getppid returns init or a subreaper, never the old parent. Pids 0 and 1 are
    // rejected because they can never name a launching parent that is still watched.
    return parent >= 2 && ::getppid() == parent;
}

ParentProcessWatch::ParentProcessWatch(pid_t parent, bool ownsGroup, Waiter waiter)
{
    if (waiter == Waiter::deathSignal) {
        m_deathSignal = true;
        deathSignalOwnsGroup = ownsGroup;
        struct sigaction action {};
        action.sa_handler = killOnParentExit;
        sigemptyset(&action.sa_mask);
        ::sigaction(deathSignal(), &action, nullptr);
        ::prctl(PR_SET_PDEATHSIG, deathSignal());
        // The parent may have gone before the signal was asked for.
        if (!parentIsAlive(parent))
            killOnParentExit(0);
        return;
    }
    // When pidfd_open fails, for instance on a kernel without it, the descriptor stays -1 and
    // watch polls with a timeout instead.
    const long pidfd = ::syscall(SYS_pidfd_open, parent, 0);
    m_parentDescriptor = pidfd >= 0 ? int(pidfd) : -1;
    // Writing to this descriptor wakes the watching thread's poll so that the destructor can stop
    // it.
    m_stopDescriptor = ::eventfd(0, EFD_CLOEXEC);
    m_thread = std::thread([this, parent, ownsGroup] { watch(parent, ownsGroup); });
}

ParentProcessWatch::~ParentProcessWatch()
{
    if (m_deathSignal) {
        ::prctl(PR_SET_PDEATHSIG, 0);
        return;
    }
    // Both descriptors are closed only after the join, so the thread never polls a closed
    // descriptor.
    const eventfd_t one = 1;
    if (m_stopDescriptor >= 0)
        ::eventfd_write(m_stopDescriptor, one);
    m_thread.join();
    if (m_parentDescriptor >= 0)
        ::close(m_parentDescriptor);
    if (m_stopDescriptor >= 0)
        ::close(m_stopDescriptor);
}

void ParentProcessWatch::watch(pid_t parent, bool ownsGroup) const
{
    // The pidfd was opened after the caller saw the parent alive; the parent may have
    // exited in between, and a pid reused since then would be watched in its place, so
    // the parent relationship is checked again after every wake-up.
    for (;;) {
        pollfd fds[2];
        nfds_t count = 0;
        if (m_stopDescriptor >= 0)
            fds[count++] = pollfd {m_stopDescriptor, POLLIN, 0};
        if (m_parentDescriptor >= 0)
            fds[count++] = pollfd {m_parentDescriptor, POLLIN, 0};
        // With a pidfd and a live parent, poll can block until an event arrives. Otherwise it
        // wakes every 100 ms to check getppid again.
        const int timeout = m_parentDescriptor >= 0 && ParentProcessWatch::parentIsAlive(parent) ? -1
                                                                                               : fallbackPollMilliseconds;
        const int ready = ::poll(fds, count, timeout);
        // EINTR just goes round the loop again.
        if (ready < 0 && errno != EINTR)
            return;
        // When present, the stop descriptor is always the first entry.
        if (m_stopDescriptor >= 0 && (fds[0].revents & POLLIN))
            return;
        // The parent descriptor is always the last entry.
        const bool parentExited = m_parentDescriptor >= 0 && ready > 0 && (fds[count - 1].revents & POLLIN);
        if (parentExited || !parentIsAlive(parent)) {
            ::kill(ownsGroup ? -::getpid() : ::getpid(), SIGKILL);
            return;
        }
    }
}
