#pragma once

#include "Extractors/WorkerHost.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

#include <sys/types.h>

// One started extraction worker, seen from the application. It leads a process group of
// its own from the moment its pid is known (set by the spawn itself, or by the worker host
// before it answers, so there is no window in which a signal meant for the group misses
// it), writes standard error to /dev/null and gets OMP_THREAD_LIMIT=1 so Tesseract's
// OpenMP stays on one thread per worker.
//
// The leader stays unreaped until the destructor, by this process or by the worker host
// whose child it is (while the host lives), so while this object lives its pid, and with
// it the group id, cannot name an unrelated process. killAll() reaches every live worker.
class WorkerProcess {
public:
    struct ForkedByHost {};

    // Spawns executable with argument. Throws PosixError with the errno of the failed pipe
    // or launch; nothing is left running then.
    WorkerProcess(const QString &executable, const QString &argument);
    // Has the worker host of executable fork the worker; spawns executable with the worker
    // argument instead when no host can be started. Throws as the spawn does.
    WorkerProcess(ForkedByHost, const QString &executable);
    // Closes every descriptor, reaps an exited leader and leaves one that still runs to a
    // detached reaper (the host, for a worker it forked).
    ~WorkerProcess();

    WorkerProcess(const WorkerProcess &) = delete;
    WorkerProcess &operator=(const WorkerProcess &) = delete;

    pid_t pid() const { return m_pid; }
    // Whether signals go to the whole group: the group id equals the worker's pid.
    bool ownsGroup() const { return m_ownsGroup; }

    // Standard input, non-blocking, so that a worker that does not take its request never
    // holds the caller's thread; -1 once closed.
    int inputDescriptor() const { return m_input; }
    // Writes as much of bytes as the pipe takes now and returns how many; 0 when it is
    // full. A worker that has already died gives EPIPE as PosixError, never SIGPIPE.
    qsizetype writeInput(const char *bytes, qsizetype count);
    // Throws PosixError when the close fails.
    void closeInput();

    // Standard output, non-blocking; -1 once closed.
    int outputDescriptor() const { return m_output; }
    void closeOutput();
    // Readable once the leader has exited: a pidfd, or for a worker the host forked on a
    // kernel without pidfds the pipe of its report; -1 when there is neither.
    int exitDescriptor() const { return m_exitDescriptor; }
    // Readable once the host has reported the exit of a worker it forked, or has gone; -1
    // for a worker this process spawned.
    int reportDescriptor() const { return m_report; }

    // The leader's status as the platform reports it (the exit code, or the number of the
    // signal that ended it) once it has exited and, for a worker the host forked, the host
    // has reported it; nothing until then. Never reaps.
    std::optional<int> terminationStatus() const;
    bool isRunning() const;
    // For a worker the host forked: the host went before it reported the worker's exit,
    // which the worker does not survive.
    bool lostItsHost() const;
    // Whether the host was ended with every other by killAll(), rather than lost.
    bool hostWasEnded() const;
    // For a worker the host forked whose exit it has not reported in time: when the host
    // is stopped, and so cannot report it, the next request goes to a new host and true is
    // returned. The host's other workers go on.
    bool leaveHostIfStopped();

    // Sends signal to the group when the worker owns it, else to the worker alone. The
    // group is signalled even after the leader exited, reaching what it left behind; once
    // the host is lost only the leader is, which ends its group itself.
    void signal(int number) const;

    // Ends the worker hosts (their workers end with them), then signals every worker group
    // still listed.
    static void killAll(int number);

private:
    void adoptDescriptors(int input, int output);
    int openPidfd() const;
    void readReport() const;

    pid_t m_pid = -1;
    std::shared_ptr<WorkerHost::Instance> m_host;
    mutable std::optional<WorkerHost::ExitReport> m_hostReport;
    mutable bool m_hostLost = false;
    bool m_ownsGroup = false;
    int m_input = -1;
    int m_output = -1;
    int m_exitDescriptor = -1;
    int m_report = -1;
};
