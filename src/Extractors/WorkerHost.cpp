#include "Extractors/WorkerHost.h"

#include "Extractors/ExtractionWorker.h"
#include "Extractors/WorkerSpawn.h"
#include "Model/PosixError.h"
#include "Support/ChildReaper.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace WorkerHost {

namespace {

// The host only forks and answers, so an answer takes a moment even on a loaded
// machine; a host that has not answered in this long is stuck and is replaced.
constexpr int answerWaitMilliseconds = 30'000;
// How long the application's exit waits for the host to end on its own.
constexpr int exitWaitMilliseconds = 5'000;

struct Host {
    std::mutex mutex;
    QString executable;
    pid_t pid = -1;
    int socket = -1;
    // Readable once the host has exited, even while something it started still holds
    // its end of the socket; -1 without pidfds.
    int exitDescriptor = -1;
};

// Never destroyed: end() may run while static objects are being torn down.
Host &host()
{
    static auto *running = new Host;
    return *running;
}

// Closing the socket alone would end the host too (it ends on end of file); the signal
// ends one that is stuck as well.
void endHost(Host &running, int number)
{
    if (running.pid < 0)
        return;
    ::kill(-running.pid, number);
    ::close(running.socket);
    if (running.exitDescriptor >= 0)
        ::close(running.exitDescriptor);
    ChildReaper::reap(running.pid);
    running.pid = -1;
    running.socket = -1;
    running.exitDescriptor = -1;
}

// At the application's exit the host is asked to end and waited for, rather than left to
// whoever adopts it: what it and its workers used then counts as the application's own,
// as a spawned worker's did. It ends on the end of its socket; one that does not is
// killed.
void endAtExit()
{
    Host &running = host();
    std::lock_guard lock(running.mutex);
    if (running.pid < 0)
        return;
    ::close(running.socket);
    pollfd exited {running.exitDescriptor, POLLIN, 0};
    int ready;
    do
        ready = ::poll(&exited, 1, exitWaitMilliseconds);
    while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        ::kill(-running.pid, SIGKILL);
    int status = 0;
    while (::waitpid(running.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (running.exitDescriptor >= 0)
        ::close(running.exitDescriptor);
    running.pid = -1;
    running.socket = -1;
    running.exitDescriptor = -1;
}

// Throws PosixError when the socket or the launch fails.
void startHost(Host &running, const QString &executable)
{
    static const bool endsAtExit = std::atexit(endAtExit) == 0;
    (void)endsAtExit;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        throw PosixError::fromErrno(errno);
    pid_t pid = -1;
    try {
        pid = WorkerSpawn::start(executable, ExtractionWorker::hostArgument, -1, -1, ends[1],
                                 WorkerSpawn::Binding::allAtStart);
    } catch (...) {
        ::close(ends[0]);
        ::close(ends[1]);
        throw;
    }
    ::close(ends[1]);
    running.executable = executable;
    running.pid = pid;
    running.socket = ends[0];
    const long pidfd = ::syscall(SYS_pidfd_open, pid, 0);
    running.exitDescriptor = pidfd >= 0 ? int(pidfd) : -1;
    if (running.exitDescriptor >= 0)
        ::fcntl(running.exitDescriptor, F_SETFD, FD_CLOEXEC);
}

enum class Outcome { answered, hostGone };

// Sends the request and reads the answer: a pid, or a negated errno.
Outcome request(const Host &running, int input, int output, int status, std::int32_t &answer)
{
    const int descriptors[] = {input, output, status};
    char payload = 'w';
    iovec vector {&payload, sizeof payload};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof descriptors)] = {};
    msghdr message {};
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr *header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof descriptors);
    std::memcpy(CMSG_DATA(header), descriptors, sizeof descriptors);

    ssize_t sent;
    do
        sent = ::sendmsg(running.socket, &message, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    if (sent < 0)
        return Outcome::hostGone;

    pollfd watched[] = {{running.socket, POLLIN, 0}, {running.exitDescriptor, POLLIN, 0}};
    int ready;
    do
        ready = ::poll(watched, 2, answerWaitMilliseconds);
    while (ready < 0 && errno == EINTR);
    if (ready <= 0 || !(watched[0].revents & POLLIN))
        return Outcome::hostGone;
    ssize_t received;
    do
        received = ::recv(running.socket, &answer, sizeof answer, 0);
    while (received < 0 && errno == EINTR);
    return received == ssize_t(sizeof answer) ? Outcome::answered : Outcome::hostGone;
}

} // namespace

std::optional<pid_t> forkWorker(const QString &executable, int input, int output, int status)
{
    Host &running = host();
    std::lock_guard lock(running.mutex);
    if (running.pid >= 0 && running.executable != executable)
        endHost(running, SIGKILL);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (running.pid < 0) {
            try {
                startHost(running, executable);
            } catch (const PosixError &) {
                continue;
            }
        }
        std::int32_t answer = 0;
        if (request(running, input, output, status, answer) == Outcome::hostGone) {
            endHost(running, SIGKILL);
            continue;
        }
        if (answer <= 0)
            throw PosixError::fromErrno(-answer);
        return pid_t(answer);
    }
    return std::nullopt;
}

void endIfGone()
{
    Host &running = host();
    std::lock_guard lock(running.mutex);
    if (running.pid < 0)
        return;
    siginfo_t info {};
    int result;
    do
        result = ::waitid(P_PID, id_t(running.pid), &info, WEXITED | WNOHANG | WNOWAIT);
    while (result < 0 && errno == EINTR);
    if (result != 0 || info.si_pid != 0)
        endHost(running, SIGKILL);
}

void end(int number)
{
    Host &running = host();
    std::lock_guard lock(running.mutex);
    endHost(running, number);
}

}
