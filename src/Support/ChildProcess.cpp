#include "Support/ChildProcess.h"

#include "Model/PosixError.h"
#include "Support/ChildReaper.h"
#include "Support/GroupLeaderSpawn.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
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

// State letter and process group of /proc/<pid>/stat. The command name in brackets may
// hold spaces and brackets itself, so the fields are read after its last ")".
bool readProcessState(const char *pid, char &state, pid_t &group)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[512];
    const ssize_t length = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (length <= 0)
        return false;
    text[length] = '\0';
    const char *end = std::strrchr(text, ')');
    int parent = 0;
    int processGroup = 0;
    if (!end || std::sscanf(end + 1, " %c %d %d", &state, &parent, &processGroup) != 3)
        return false;
    group = processGroup;
    return true;
}

} // namespace

ChildProcess::ChildProcess(const QString &executable, const QStringList &arguments)
{
    Pipe output;
    Pipe error;
    output.open();
    error.open();

    GroupLeaderSpawn setup;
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

void ChildProcess::terminateGroup()
{
    if (m_reaped || !groupHasLiveMembers())
        return;
    ::killpg(m_pid, SIGTERM);
    if (waitForGroupToEnd(2000))
        return;
    ::killpg(m_pid, SIGKILL);
    waitForGroupToEnd(1000);
}

bool ChildProcess::groupHasLiveMembers() const
{
    DIR *processes = ::opendir("/proc");
    if (!processes)
        return isRunning();
    bool live = false;
    while (const dirent *entry = ::readdir(processes)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        char state = 0;
        pid_t group = 0;
        if (readProcessState(entry->d_name, state, group) && group == m_pid && state != 'Z' && state != 'X') {
            live = true;
            break;
        }
    }
    ::closedir(processes);
    return live;
}

bool ChildProcess::waitForGroupToEnd(int milliseconds) const
{
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (groupHasLiveMembers()) {
        if (steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}
