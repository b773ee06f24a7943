#include "Extractors/WorkerHost.h"

#include "Extractors/ExtractionWorker.h"
#include "Extractors/WorkerSpawn.h"
#include "Extractors/WorkerStartExecutor.h"
#include "Model/PosixError.h"
#include "Support/ChildReaper.h"
#include "Support/FileDescriptor.h"
#include "Support/ProcessStatFields.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace WorkerHost {

namespace {

constexpr int answerWaitMilliseconds = int(std::chrono::milliseconds(answerWait).count());
// How long the application's exit waits for the host to end on its own.
constexpr int exitWaitMilliseconds = 5'000;

} // namespace

class Instance {
public:
    // Throws PosixError when the socket or the launch fails.
    explicit Instance(const QString &executable)
        : executable(executable)
    {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
            throw PosixError::fromErrno(errno);
        try {
            pid = WorkerSpawn::start(executable, ExtractionWorker::hostArgument, -1, -1, ends[1],
                                     WorkerSpawn::Binding::allAtStart);
        } catch (...) {
            ::close(ends[0]);
            ::close(ends[1]);
            throw;
        }
        ::close(ends[1]);
        socket = ends[0];
        const long pidfd = ::syscall(SYS_pidfd_open, pid, 0);
        exitDescriptor = pidfd >= 0 ? int(pidfd) : -1;
        if (exitDescriptor >= 0)
            ::fcntl(exitDescriptor, F_SETFD, FD_CLOEXEC);
    }

    // The last holder lets the host go; it is reaped now if it has ended, else once it has.
    ~Instance()
    {
        if (socket >= 0)
            ::close(socket);
        if (exitDescriptor >= 0)
            ::close(exitDescriptor);
        if (!reaped)
            ChildReaper::reap(pid);
    }

    Instance(const Instance &) = delete;
    Instance &operator=(const Instance &) = delete;

    // Through the pidfd where there is one, which names this host even once it has been
    // reaped; otherwise the pid, which stays this host's until the destructor reaps it.
    // The host's group holds the host alone: its workers lead groups of their own.
    void signal(int number) const
    {
        if (exitDescriptor >= 0)
            ::syscall(SYS_pidfd_send_signal, exitDescriptor, number, nullptr, 0);
        else if (!reaped)
            ::kill(-pid, number);
    }

    bool hasExited() const
    {
        if (exitDescriptor >= 0)
            return FileDescriptor::isReadable(exitDescriptor);
        siginfo_t info {};
        int result;
        do
            result = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        while (result < 0 && errno == EINTR);
        return result != 0 || info.si_pid != 0;
    }

    // From the state /proc gives: 'T' stopped by a signal, 't' held by a debugger.
    bool isStopped() const
    {
        if (reaped)
            return false;
        const std::optional<ProcessStatFields> stat = ProcessStatFields::read(pid);
        return stat && (stat->state() == 'T' || stat->state() == 't');
    }

    // Sends the request and reads the answer: a pid, or a negated errno. False when the
    // host did not answer in time or has gone.
    bool request(int input, int output, int status, std::int32_t &answer) const
    {
        const int descriptors[] = {input, output, status};
        char payload = forkRequest;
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
            sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
        while (sent < 0 && errno == EINTR);
        if (sent < 0)
            return false;

        pollfd watched[] = {{socket, POLLIN, 0}, {exitDescriptor, POLLIN, 0}};
        int ready;
        do
            ready = ::poll(watched, 2, answerWaitMilliseconds);
        while (ready < 0 && errno == EINTR);
        if (ready <= 0 || !(watched[0].revents & POLLIN))
            return false;
        ssize_t received;
        do
            received = ::recv(socket, &answer, sizeof answer, 0);
        while (received < 0 && errno == EINTR);
        return received == ssize_t(sizeof answer);
    }

    // The host ends once its workers have; it no longer reads the socket, so closing it
    // cannot end it sooner. A host that missed the word ends when the application does.
    void sendRetirement()
    {
        const char payload = retirement;
        while (::send(socket, &payload, sizeof payload, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno == EINTR) {
        }
        ::shutdown(socket, SHUT_RDWR);
    }

    const QString executable;
    pid_t pid = -1;
    int socket = -1;
    // Readable once the host has exited, even while something it started still holds its
    // end of the socket; -1 without pidfds.
    int exitDescriptor = -1;
    std::atomic<int> forks = 0;
    // Workers this host forked that the application still waits on.
    std::atomic<int> inUse = 0;
    // Set from any thread: the next request goes elsewhere.
    std::atomic<bool> retiring = false;
    // Set by end(): the application let every host go.
    std::atomic<bool> ended = false;
    // Set by the application's exit, which reaps the host itself.
    std::atomic<bool> reaped = false;
};

namespace {

struct Hosts {
    // Held across a request and its wait for the answer, so only by forkWorker().
    std::mutex requests;
    // Held only for moments: whoever ends or lets go of a host never waits for an answer.
    std::mutex state;
    std::shared_ptr<Instance> current;
    // Hosts that serve no more requests and end once their workers have.
    std::vector<std::shared_ptr<Instance>> retired;
};

// Never destroyed: end() may run while static objects are being torn down.
Hosts &hosts()
{
    static auto *running = new Hosts;
    return *running;
}

// A retired host is reaped as soon as it ends, not when a later request tidies: none may
// come for as long as the application idles. The pid stays this host's while the thread
// holds it, since only the last holder reaps it.
void tidyOnceEnded(std::shared_ptr<Instance> host)
{
    try {
        std::thread([host = std::move(host)] {
            siginfo_t info;
            while (::waitid(P_PID, id_t(host->pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
            }
            tidySoon();
        }).detach();
    } catch (const std::system_error &) {
        // Without a thread to spare, the next request reaps it.
    }
}

// With the state locked. The current host goes when it has exited, was told to retire or
// has served its forks; retired hosts that have ended are let go. A retired host that is
// stopped would never end, and killing it would kill its workers (their parent-death
// signal), so it is killed only once the application waits on none of them.
void tidyLocked(Hosts &running)
{
    const std::shared_ptr<Instance> &current = running.current;
    if (current && (current->retiring || current->forks >= forksPerHost || current->hasExited())) {
        current->sendRetirement();
        tidyOnceEnded(current);
        running.retired.push_back(std::move(running.current));
        running.current.reset();
    }
    std::erase_if(running.retired, [](const std::shared_ptr<Instance> &host) { return host->hasExited(); });
    for (const std::shared_ptr<Instance> &host : running.retired) {
        if (host->inUse == 0 && host->isStopped())
            host->signal(SIGKILL);
    }
}

// At the application's exit every host is asked to end and waited for, rather than left to
// whoever adopts it: what they and their workers used then counts as the application's
// own, as a spawned worker's did. The current host ends on the end of its socket; a retired
// one, which no longer reads it, is killed, as is one that does not end in time.
void endAtExit()
{
    Hosts &running = hosts();
    std::lock_guard lock(running.state);
    std::vector<std::shared_ptr<Instance>> ending = std::exchange(running.retired, {});
    for (const std::shared_ptr<Instance> &host : ending)
        host->signal(SIGKILL);
    if (running.current) {
        ::shutdown(running.current->socket, SHUT_RDWR);
        ending.push_back(std::exchange(running.current, nullptr));
    }
    for (const std::shared_ptr<Instance> &host : ending) {
        pollfd exited {host->exitDescriptor, POLLIN, 0};
        int ready;
        do
            ready = ::poll(&exited, 1, exitWaitMilliseconds);
        while (ready < 0 && errno == EINTR);
        if (ready <= 0)
            host->signal(SIGKILL);
        int status = 0;
        while (::waitpid(host->pid, &status, 0) < 0 && errno == EINTR) {
        }
        host->reaped = true;
    }
}

} // namespace

std::optional<ForkedWorker> forkWorker(const QString &executable, int input, int output, int status)
{
    static const bool endsAtExit = std::atexit(endAtExit) == 0;
    (void)endsAtExit;
    Hosts &running = hosts();
    std::lock_guard requesting(running.requests);
    std::shared_ptr<Instance> host;
    {
        std::lock_guard lock(running.state);
        tidyLocked(running);
        if (running.current && running.current->executable != executable) {
            running.current->signal(SIGKILL);
            running.current.reset();
        }
        if (!running.current) {
            try {
                running.current = std::make_shared<Instance>(executable);
            } catch (const PosixError &) {
                return std::nullopt;
            }
        }
        host = running.current;
    }
    std::int32_t answer = 0;
    if (!host->request(input, output, status, answer)) {
        // Late is not lost: a host slow under memory pressure, or stopped, keeps its
        // workers, deep OCR of many minutes among them, which would die with it. One that
        // has gone took them with it already.
        retire(*host);
        std::lock_guard lock(running.state);
        tidyLocked(running);
        return std::nullopt;
    }
    if (answer <= 0)
        throw PosixError::fromErrno(-answer);
    ++host->forks;
    ++host->inUse;
    return ForkedWorker {pid_t(answer), std::move(host)};
}

void release(Instance &host)
{
    if (--host.inUse == 0 && host.retiring)
        tidySoon();
}

void retire(Instance &host)
{
    host.retiring = true;
}

bool isStopped(const Instance &host)
{
    return host.isStopped();
}

bool wasEnded(const Instance &host)
{
    return host.ended;
}

void tidySoon()
{
    WorkerStartExecutor::shared().enqueue([] {
        Hosts &running = hosts();
        std::lock_guard lock(running.state);
        tidyLocked(running);
    });
}

void end(int number)
{
    Hosts &running = hosts();
    std::lock_guard lock(running.state);
    if (running.current)
        running.retired.push_back(std::move(running.current));
    for (const std::shared_ptr<Instance> &host : running.retired) {
        host->ended = true;
        host->signal(number);
    }
    running.current.reset();
    running.retired.clear();
}

}
