#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/types.h>

// One started extraction worker, seen from the application. It leads a process group of
// its own from the moment its pid is known (set by the spawn itself, or by the worker host
// before it answers, so there is no window in which a signal meant for the group misses
// it), writes standard error to /dev/null and gets OMP_THREAD_LIMIT=1 so Tesseract's
// OpenMP stays on one thread per worker.
//
// The leader stays unreaped until the destructor, by this process or by the worker host
// whose child it is, so while this object lives its pid, and with it the group id, cannot
// name an unrelated process. Every live worker is listed for killAll().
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
    // Readable once the leader has exited: a pidfd, or the pipe on which the host writes
    // the status of a worker it forked; -1 when the kernel offers no pidfd.
    int exitDescriptor() const { return m_exitDescriptor; }

    // The leader's status as the platform reports it (the exit code, or the number of the
    // signal that ended it) once it has exited; nothing while it runs. Never reaps. A
    // worker whose host died before telling counts as killed by SIGKILL, as the worker
    // itself is once it notices.
    std::optional<int> terminationStatus() const;
    bool isRunning() const { return !terminationStatus().has_value(); }

    // Sends signal to the group when the worker owns it, else to the worker alone. The
    // group is signalled even after the leader exited, reaching what it left behind.
    void signal(int number) const;

    // Signals every worker group still listed, and the worker host.
    static void killAll(int number);

private:
    void adoptDescriptors(int input, int output);
    void watchExitByPidfd();

    pid_t m_pid = -1;
    bool m_forkedByHost = false;
    mutable std::optional<int> m_hostReportedStatus;
    bool m_ownsGroup = false;
    int m_input = -1;
    int m_output = -1;
    int m_exitDescriptor = -1;
};
