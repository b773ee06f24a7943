#include "Support/ChildProcess.h"

#include "Model/PosixError.h"
#include "Support/ChildReaper.h"
#include "Support/ToolProcesses.h"

#include <QFile>
#include <QString>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

void closeDescriptor(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// A pipe end that landed on 0, 1 or 2 (the caller runs with a standard descriptor
// closed) would be overwritten by the child's own redirections; keep ours above them.
void moveAboveStandardDescriptors(int &fd)
{
    if (fd > STDERR_FILENO)
        return;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error = errno;
    ::close(fd);
    fd = moved;
    if (moved < 0)
        errno = error;
}

struct Pipe {
    int read = -1;
    int write = -1;

    ~Pipe()
    {
        closeDescriptor(read);
        closeDescriptor(write);
    }

    void open()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw PosixError::fromErrno(errno);
        read = fds[0];
        write = fds[1];
        moveAboveStandardDescriptors(read);
        moveAboveStandardDescriptors(write);
        if (read < 0 || write < 0)
            throw PosixError::fromErrno(errno);
        // Only our end is non-blocking: the tool writes to a normal, blocking pipe.
        const int flags = ::fcntl(read, F_GETFL);
        if (flags < 0 || ::fcntl(read, F_SETFL, flags | O_NONBLOCK) != 0)
            throw PosixError::fromErrno(errno);
    }
};

// Written once by a worker before any tool starts, read by every start.
std::atomic<ProcessSpawn::Group> toolGroup {ProcessSpawn::Group::own};

} // namespace

void ChildProcess::setGroup(ProcessSpawn::Group group)
{
    toolGroup = group;
}

ChildProcess::ChildProcess(const QString &executable, const QStringList &arguments)
    : m_group(toolGroup)
{
    Pipe output;
    Pipe error;
    output.open();
    error.open();

    ProcessSpawn setup(m_group);
    setup.open(STDIN_FILENO, "/dev/null", O_RDONLY);
    setup.duplicate(output.write, STDOUT_FILENO);
    setup.duplicate(error.write, STDERR_FILENO);

    const QByteArray path = QFile::encodeName(executable);
    std::vector<QByteArray> encoded;
    encoded.reserve(arguments.size() + 1);
    encoded.push_back(path);
    for (const QString &argument : arguments)
        encoded.push_back(argument.toUtf8());
    std::vector<char *> argv;
    argv.reserve(encoded.size() + 1);
    for (QByteArray &argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // glibc's posix_spawn runs the child in a vfork-style clone and reports a failed
    // exec (a missing executable) as the result, so no half-started child remains.
    m_pid = setup.spawn(path.constData(), argv.data(), environ);
    m_output = output.read;
    m_error = error.read;
    output.read = -1;
    error.read = -1;
}

ChildProcess::~ChildProcess()
{
    closeOutput();
    closeError();
    if (m_reaped)
        return;
    ChildReaper::reap(m_pid);
}

void ChildProcess::closeOutput()
{
    closeDescriptor(m_output);
}

void ChildProcess::closeError()
{
    closeDescriptor(m_error);
}

bool ChildProcess::isRunning() const
{
    if (m_reaped)
        return false;
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    int result;
    do
        result = ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT);
    while (result < 0 && errno == EINTR);
    // ECHILD means someone else reaped it: it is not running either way.
    return result == 0 && info.si_pid == 0;
}

int ChildProcess::waitForExit()
{
    int status = 0;
    pid_t result;
    do
        result = ::waitpid(m_pid, &status, 0);
    while (result < 0 && errno == EINTR);
    if (result < 0)
        throw PosixError::fromErrno(errno);
    m_reaped = true;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return WTERMSIG(status);
    return status;
}

void ChildProcess::terminate()
{
    if (m_reaped)
        return;
    ToolProcesses processes(m_pid, m_group);
    if (!processes.signal(SIGTERM) || processes.waitForEnd(2000))
        return;
    processes.signal(SIGKILL);
    processes.waitForEnd(1000);
}
