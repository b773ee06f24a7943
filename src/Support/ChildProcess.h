#pragma once

#include "Support/ProcessSpawn.h"

#include <QStringList>

#include <sys/types.h>

class QString;

// One started tool, seen from the parent. The tool reads /dev/null as standard input and
// writes standard output and standard error into two pipes whose read ends are
// non-blocking and close-on-exec here. It starts in the process group that setGroup()
// chose for this process: by default a group of its own, so that a signal reaches whatever
// it started, too; inside an extraction worker the worker's group, so that killing the
// worker's group kills its tools, too.
//
// The tool is not reaped until waitForExit() or the destructor: while it is an unreaped
// zombie its pid, and with it the group id it may lead, cannot be reused, so signalling
// it can never reach an unrelated process.
class ChildProcess {
public:
    // The group that the tools this process starts from now on join; their own until set.
    // A worker sets it once, before its first tool can start.
    static void setGroup(ProcessSpawn::Group group);

    // Throws PosixError with the errno of the failed launch (ENOENT for a missing
    // executable); nothing is left running then.
    ChildProcess(const QString &executable, const QStringList &arguments);
    // Closes the read ends and reaps the tool; a tool that outlived terminate() is left to
    // a detached reaper rather than blocking here.
    ~ChildProcess();

    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    pid_t pid() const { return m_pid; }
    // -1 once closed.
    int outputDescriptor() const { return m_output; }
    int errorDescriptor() const { return m_error; }
    void closeOutput();
    void closeError();

    // True until the tool has exited (it may still be an unreaped zombie).
    bool isRunning() const;
    // Reaps the tool and returns its exit status, or the signal number when a signal
    // ended it. Blocks until it exits.
    int waitForExit();
    // Stops the tool and what it started (ToolProcesses says which processes that takes):
    // SIGTERM, up to 2 seconds to go, then SIGKILL and up to 1 second more. Returns at once
    // when nothing is left alive.
    void terminate();

private:
    ProcessSpawn::Group m_group;
    pid_t m_pid = -1;
    int m_output = -1;
    int m_error = -1;
    bool m_reaped = false;
};
