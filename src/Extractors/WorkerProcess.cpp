#include "Extractors/WorkerProcess.h"

#include "Extractors/ExtractionWorker.h"
#include "Extractors/WorkerHost.h"
#include "Extractors/WorkerSpawn.h"
#include "Model/PosixError.h"
#include "Support/ChildReaper.h"
#include "Support/FileDescriptor.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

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

    // The list is updated under its lock together with the spawn, so killAll() never
    // misses a worker that exists.
    std::lock_guard lock(liveGroups().mutex);
    const pid_t pid = WorkerSpawn::start(executable, argument.toUtf8().constData(), input.read, output.write);
    m_pid = pid;
    m_ownsGroup = ::getpgid(pid) == pid;
    liveGroups().leaders.insert(pid);

    adoptDescriptors(std::exchange(input.write, -1), std::exchange(output.read, -1));
    m_exitDescriptor = openPidfd();
}

WorkerProcess::WorkerProcess(ForkedByHost, const QString &executable)
{
    // The host's answer is awaited without the list's lock, which the thread that reads
    // workers' outcomes takes as each one ends. A worker the host forked is not listed:
    // killAll() ends the hosts, and their workers end with them. Each request has pipes of
    // its own: those of a request a host left unanswered may still reach a worker it forks
    // late, which must find nobody at their other ends.
    for (int attempt = 0; attempt < 2 && !m_host; ++attempt) {
        Pipe input;
        Pipe output;
        Pipe report;
        std::optional<WorkerHost::ForkedWorker> forked =
            WorkerHost::forkWorker(executable, input.read, output.write, report.write);
        if (!forked)
            continue;
        m_pid = forked->pid;
        m_host = std::move(forked->host);
        m_ownsGroup = ::getpgid(m_pid) == m_pid;
        adoptDescriptors(std::exchange(input.write, -1), std::exchange(output.read, -1));
        m_report = std::exchange(report.read, -1);
        ::fcntl(m_report, F_SETFL, ::fcntl(m_report, F_GETFL) | O_NONBLOCK);
        const int pidfd = openPidfd();
        m_exitDescriptor = pidfd >= 0 ? pidfd : m_report;
    }
    if (m_host)
        return;

    Pipe input;
    Pipe output;
    {
        std::lock_guard lock(liveGroups().mutex);
        m_pid = WorkerSpawn::start(executable, ExtractionWorker::workerArgument, input.read, output.write);
        liveGroups().leaders.insert(m_pid);
    }
    m_ownsGroup = ::getpgid(m_pid) == m_pid;
    adoptDescriptors(std::exchange(input.write, -1), std::exchange(output.read, -1));
    m_exitDescriptor = openPidfd();
}

// The pid names the worker until it is reaped, which its parent (this process, or the host
// that keeps it until the report's pipe is closed) does not do before the destructor.
int WorkerProcess::openPidfd() const
{
    const long pidfd = ::syscall(SYS_pidfd_open, m_pid, 0);
    if (pidfd < 0)
        return -1;
    const int fd = aboveStandardDescriptors(int(pidfd));
    if (fd >= 0)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

void WorkerProcess::adoptDescriptors(int input, int output)
{
    m_input = input;
    m_output = output;
    for (const int fd : {m_input, m_output}) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
}

WorkerProcess::~WorkerProcess()
{
    closeDescriptor(m_input);
    closeDescriptor(m_output);
    if (m_exitDescriptor != m_report)
        closeDescriptor(m_exitDescriptor);
    closeDescriptor(m_report);
    // The host reaps its own once the report's pipe is closed above.
    if (m_host) {
        WorkerHost::release(*m_host);
        return;
    }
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

namespace {

// The signals of a crash: the application itself only ever sends SIGTERM and SIGKILL.
bool isCrashSignal(int number)
{
    return number == SIGSEGV || number == SIGBUS || number == SIGABRT || number == SIGILL || number == SIGFPE;
}

} // namespace

void WorkerProcess::readReport() const
{
    if (!m_host || m_hostReport || m_hostLost)
        return;
    WorkerHost::ExitReport report;
    ssize_t count;
    do
        count = ::read(m_report, &report, sizeof report);
    while (count < 0 && errno == EINTR);
    if (count == ssize_t(sizeof report)) {
        m_hostReport = report;
        // A crash may be someone probing the memory layout every fork of the host shares.
        if (report.bySignal && isCrashSignal(report.status)) {
            WorkerHost::retire(*m_host);
            WorkerHost::tidySoon();
        }
    } else if (count >= 0 || errno != EAGAIN) {
        m_hostLost = true;
        WorkerHost::tidySoon();
    }
}

std::optional<int> WorkerProcess::terminationStatus() const
{
    if (m_host) {
        readReport();
        return m_hostReport ? std::optional<int>(m_hostReport->status) : std::nullopt;
    }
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

bool WorkerProcess::isRunning() const
{
    if (terminationStatus() || m_hostLost)
        return false;
    // A host that is stopped, say, reports nothing, while the worker's pidfd tells.
    return !(m_host && m_exitDescriptor != m_report && FileDescriptor::isReadable(m_exitDescriptor));
}

bool WorkerProcess::lostItsHost() const
{
    readReport();
    return m_hostLost;
}

bool WorkerProcess::hostWasEnded() const
{
    return m_host && WorkerHost::wasEnded(*m_host);
}

bool WorkerProcess::leaveHostIfStopped()
{
    if (!m_host || m_hostReport || !WorkerHost::isStopped(*m_host))
        return false;
    WorkerHost::retire(*m_host);
    WorkerHost::tidySoon();
    return true;
}

void WorkerProcess::signal(int number) const
{
    if (lostItsHost()) {
        if (m_exitDescriptor != m_report)
            ::syscall(SYS_pidfd_send_signal, m_exitDescriptor, number, nullptr, 0);
        return;
    }
    if (m_ownsGroup)
        ::kill(-m_pid, number);
    else
        ::kill(m_pid, number);
}

void WorkerProcess::killAll(int number)
{
    WorkerHost::end(number);
    std::lock_guard lock(liveGroups().mutex);
    for (const pid_t leader : liveGroups().leaders)
        ::kill(-leader, number);
}
