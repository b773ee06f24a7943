#pragma once

#include <QStringList>

#include <sys/types.h>

class QString;

// One started tool, seen from the parent. The child leads a process group of its own
// (so a signal reaches whatever it started, too), reads /dev/null as standard input
// and writes standard output and standard error into two pipes whose read ends are
// non-blocking and close-on-exec here.
//
// The leader is not reaped until waitForExit() or the destructor: while it is an
// unreaped zombie its pid, and with it the group id, cannot be reused, so signalling
// the group can never reach an unrelated process.
class ChildProcess {
public:
    // Throws PosixError with the errno of the failed launch (ENOENT for a missing
    // executable); nothing is left running then.
    ChildProcess(const QString &executable, const QStringList &arguments);
    // Closes the read ends and reaps the leader; a leader that outlived
    // terminateGroup() is left to a detached reaper rather than blocking here.
    ~ChildProcess();

    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    pid_t pid() const { return m_pid; }
    // -1 once closed.
    int outputDescriptor() const { return m_output; }
    int errorDescriptor() const { return m_error; }
    void closeOutput();
    void closeError();

    // True until the leader has exited (it may still be an unreaped zombie).
    bool isRunning() const;
    // Reaps the leader and returns its exit status, or the signal number when a signal
    // ended it. Blocks until it exits.
    int waitForExit();
    // Stops every live process of the group: SIGTERM, up to 2 seconds to go, then
    // SIGKILL and up to 1 second more. Returns at once when nothing is left alive. Also
    // reaches a grandchild that outlived an exited leader.
    void terminateGroup();

private:
    bool groupHasLiveMembers() const;
    bool waitForGroupToEnd(int milliseconds) const;

    pid_t m_pid = -1;
    int m_output = -1;
    int m_error = -1;
    bool m_reaped = false;
};
