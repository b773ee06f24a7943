#include "Extractors/WorkerProcess.h"

#include "Model/PosixError.h"
#include "Support/ChildReaper.h"
#include "Support/ProcessSpawn.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

namespace {

struct LiveGroups {
    std::mutex mutex;
    std::set<pid_t> leaders;
};

// Never destroyed: killAll() may run while static objects are being torn down.
LiveGroups &liveGroups()
{
    static auto *groups = new LiveGroups;
    return *groups;
}

void closeDescriptor(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// A pipe end on 0, 1 or 2 (the application started with a standard descriptor closed)
// would be overwritten by the child's own redirections; keep ours above them.
int aboveStandardDescriptors(int fd)
{
    if (fd > STDERR_FILENO)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

struct Pipe {
    int read = -1;
    int write = -1;

    Pipe()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw PosixError::fromErrno(errno);
        read = aboveStandardDescriptors(fds[0]);
        write = aboveStandardDescriptors(fds[1]);
        if (read < 0 || write < 0) {
            const int error = errno;
            closeDescriptor(read);
            closeDescriptor(write);
            throw PosixError::fromErrno(error);
        }
    }
    ~Pipe()
    {
        closeDescriptor(read);
        closeDescriptor(write);
    }
    Pipe(const Pipe &) = delete;
    Pipe &operator=(const Pipe &) = delete;
};

// The application's environment with the worker's own settings replacing any inherited
// value.
std::vector<std::string> workerEnvironment()
{
    const std::string threads = "OMP_THREAD_LIMIT=1";
    const std::string launcher = "VELTORA_LAUNCHER_PID=" + std::to_string(::getpid());
    std::vector<std::string> entries;
    for (char **entry = environ; entry && *entry; ++entry) {
        const std::string text(*entry);
        if (text.starts_with("OMP_THREAD_LIMIT=") || text.starts_with("VELTORA_LAUNCHER_PID="))
            continue;
        entries.push_back(text);
    }
    entries.push_back(threads);
    entries.push_back(launcher);
    return entries;
}

// Writes what the pipe takes with SIGPIPE held back on this thread, so a worker that died
// before taking its request shows up as EPIPE, whatever the process does with SIGPIPE.
// Returns the bytes written, or -1 with errno set.
ssize_t writeHoldingBackSIGPIPE(int fd, const char *bytes, size_t count)
{
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigset_t pendingBefore;
    sigpending(&pendingBefore);
    const bool alreadyPending = sigismember(&pendingBefore, SIGPIPE);

    ssize_t written;
    do
        written = ::write(fd, bytes, count);
    while (written < 0 && errno == EINTR);
    const int error = errno;
    if (written < 0 && error == EPIPE && !alreadyPending) {
        const timespec immediately {0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &immediately) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return written;
}

} // namespace

WorkerProcess::WorkerProcess(const QString &executable, const QString &argument)
{
    Pipe input;
    Pipe output;

    ProcessSpawn setup(ProcessSpawn::Group::own);
    setup.duplicate(input.read, STDIN_FILENO);
    setup.duplicate(output.write, STDOUT_FILENO);
    setup.open(STDERR_FILENO, "/dev/null", O_WRONLY);

    QByteArray path = QFile::encodeName(executable);
    QByteArray workerArgument = argument.toUtf8();
    char *argv[] = {path.data(), workerArgument.data(), nullptr};
    std::vector<std::string> environment = workerEnvironment();
    std::vector<char *> envp;
    envp.reserve(environment.size() + 1);
    for (std::string &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    // The list is updated under its lock together with the spawn, so killAll() never
    // misses a worker that exists.
    std::lock_guard lock(liveGroups().mutex);
    const pid_t pid = setup.spawn(path.constData(), argv, envp.data());
    m_pid = pid;
    m_ownsGroup = ::getpgid(pid) == pid;
    liveGroups().leaders.insert(pid);

    m_input = input.write;
    input.write = -1;
    m_output = output.read;
    output.read = -1;
    for (const int fd : {m_input, m_output}) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
    const long pidfd = ::syscall(SYS_pidfd_open, pid, 0);
    if (pidfd >= 0)
        m_exitDescriptor = aboveStandardDescriptors(int(pidfd));
    if (m_exitDescriptor >= 0)
        ::fcntl(m_exitDescriptor, F_SETFD, FD_CLOEXEC);
}

WorkerProcess::~WorkerProcess()
{
    closeDescriptor(m_input);
    closeDescriptor(m_output);
    closeDescriptor(m_exitDescriptor);
    {
        std::lock_guard lock(liveGroups().mutex);
        liveGroups().leaders.erase(m_pid);
    }
    ChildReaper::reap(m_pid);
}

qsizetype WorkerProcess::writeInput(const char *bytes, qsizetype count)
{
    const ssize_t written = writeHoldingBackSIGPIPE(m_input, bytes, size_t(count));
    if (written >= 0)
        return written;
    if (errno == EAGAIN)
        return 0;
    throw PosixError::fromErrno(errno);
}

void WorkerProcess::closeInput()
{
    const int closed = ::close(m_input);
    const int error = closed == 0 ? 0 : errno;
    m_input = -1;
    // Linux releases the descriptor even when close reports EINTR.
    if (error != 0 && error != EINTR)
        throw PosixError::fromErrno(error);
}

void WorkerProcess::closeOutput()
{
    closeDescriptor(m_output);
}

std::optional<int> WorkerProcess::terminationStatus() const
{
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    int result;
    do
        result = ::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT);
    while (result < 0 && errno == EINTR);
    // ECHILD: someone else reaped it, so it has ended and its status is lost.
    if (result != 0)
        return -1;
    if (info.si_pid == 0)
        return std::nullopt;
    return info.si_status;
}

void WorkerProcess::signal(int number) const
{
    if (m_ownsGroup)
        ::kill(-m_pid, number);
    else
        ::kill(m_pid, number);
}

void WorkerProcess::killAll(int number)
{
    std::lock_guard lock(liveGroups().mutex);
    for (const pid_t leader : liveGroups().leaders)
        ::kill(-leader, number);
}
