#include "Extractors/ExtractionWorkerHostProcess.h"

#include "Extractors/ExtractionWorker.h"
#include "Extractors/ExtractionWorkerProcess.h"
#include "Extractors/ExtractorModule.h"
#include "Extractors/ImageSource.h"
#include "Extractors/ParentProcessWatch.h"
#include "Extractors/StandardExtractionRegistry.h"
#include "Extractors/WorkerHost.h"
#include "Extractors/WorkerSpawn.h"
#include "Extractors/XMLEventParser.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <malloc.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ExtractionWorkerHostProcess {

namespace {

constexpr int requestSocket = ExtractionWorker::hostSocketDescriptor;
constexpr size_t requestDescriptorCount = 3;
// Without pidfds nothing wakes the host when a worker or the application exits; it looks
// this often instead.
constexpr int fallbackPollMilliseconds = 100;

struct Worker {
    pid_t pid = -1;
    // Readable once the worker has exited; -1 without pidfds.
    int exitDescriptor = -1;
    // The write end of the status pipe; the application holds the read end.
    int status = -1;
    bool exited = false;
    bool launcherClosed = false;
};

int openPidDescriptor(pid_t pid)
{
    const long descriptor = ::syscall(SYS_pidfd_open, pid, 0);
    return descriptor >= 0 ? int(descriptor) : -1;
}

void closeDescriptor(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

pid_t launcherPid()
{
    const char *value = std::getenv(ExtractionWorker::launcherPidVariable);
    if (value) {
        char *end = nullptr;
        const long pid = std::strtol(value, &end, 10);
        if (end != value && *end == '\0' && pid > 0)
            return pid_t(pid);
    }
    return ::getppid();
}

// The life of one forked worker: the same as that of a worker the application spawns,
// on the descriptors the request carried. Its parent is this host, which ends with the
// application, so the worker watches the host.
[[noreturn]] void becomeWorker(const int descriptors[requestDescriptorCount], pid_t host)
{
    ::setpgid(0, 0);
    if (::dup2(descriptors[0], STDIN_FILENO) < 0 || ::dup2(descriptors[1], STDOUT_FILENO) < 0)
        std::_Exit(1);
    ::close_range(STDERR_FILENO + 1, ~0U, 0);
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(SIGPIPE, &defaultAction, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::setenv(ExtractionWorker::launcherPidVariable, std::to_string(host).c_str(), 1);
    ExtractionWorkerProcess::runForkedAndExit();
}

void answer(std::int32_t value)
{
    while (::send(requestSocket, &value, sizeof value, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

enum class Served {
    request,
    // The application sends no more requests: the host ends once its workers have.
    retirement,
    // The application has closed its end, or the socket failed.
    end,
};

Served serveRequest(std::vector<Worker> &workers)
{
    char payload = 0;
    iovec vector {&payload, sizeof payload};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * requestDescriptorCount)] = {};
    msghdr message {};
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t received = ::recvmsg(requestSocket, &message, MSG_CMSG_CLOEXEC);
    if (received < 0)
        return errno == EINTR || errno == EAGAIN ? Served::request : Served::end;
    if (received == 0)
        return Served::end;

    std::vector<int> descriptors;
    for (cmsghdr *header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
            continue;
        const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t index = 0; index < count; ++index) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(header) + index * sizeof(int), sizeof fd);
            descriptors.push_back(fd);
        }
    }
    if (payload == WorkerHost::retirement && descriptors.empty())
        return Served::retirement;
    if (descriptors.size() != requestDescriptorCount || (message.msg_flags & MSG_CTRUNC)) {
        for (int &fd : descriptors)
            closeDescriptor(fd);
        answer(-EINVAL);
        return Served::request;
    }

    const pid_t host = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0)
        becomeWorker(descriptors.data(), host);
    const int error = errno;
    closeDescriptor(descriptors[0]);
    closeDescriptor(descriptors[1]);
    if (pid < 0) {
        closeDescriptor(descriptors[2]);
        answer(-error);
        return Served::request;
    }
    // The group exists before the application learns the pid, so its first signal to
    // the group cannot miss the worker.
    ::setpgid(pid, pid);
    workers.push_back(Worker {pid, openPidDescriptor(pid), descriptors[2]});
    answer(pid);
    return Served::request;
}

// Writes the report of a worker that has exited, leaving it unreaped.
void noteExit(Worker &worker)
{
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    int result;
    do
        result = ::waitid(P_PID, id_t(worker.pid), &info, WEXITED | WNOHANG | WNOWAIT);
    while (result < 0 && errno == EINTR);
    if (result == 0 && info.si_pid == 0)
        return;
    worker.exited = true;
    closeDescriptor(worker.exitDescriptor);
    WorkerHost::ExitReport report {-1, 0};
    if (result == 0) {
        report.status = info.si_status;
        report.bySignal = info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
    }
    if (!worker.launcherClosed) {
        while (::write(worker.status, &report, sizeof report) < 0 && errno == EINTR) {
        }
    }
}

void reap(Worker &worker)
{
    siginfo_t info;
    while (::waitid(P_PID, id_t(worker.pid), &info, WEXITED) < 0 && errno == EINTR) {
    }
    closeDescriptor(worker.status);
    closeDescriptor(worker.exitDescriptor);
}

// Ends the host once the application has gone or let it go. The workers still running go
// first, with their groups, as they would with the application: so nothing of them
// outlives the host by even a moment. Every worker is reaped, so that what it used counts
// as the host's, and with it the application's.
[[noreturn]] void endHost(std::vector<Worker> &workers, int status)
{
    for (const Worker &worker : workers) {
        if (!worker.exited)
            ::kill(-worker.pid, SIGKILL);
    }
    for (const Worker &worker : workers) {
        siginfo_t info;
        while (::waitid(P_PID, id_t(worker.pid), &info, WEXITED) < 0 && errno == EINTR) {
        }
    }
    std::_Exit(status);
}

// Does once, before any fork, what every worker would otherwise do for itself: the process
// set up as a worker's, the table of extractors, and the modules that most files need,
// loaded and bound. The PDF
// dictionary reader is left to the few files that need it: its crypto libraries would
// add their fork handlers to every worker. Nothing here may start a thread: a fork copies
// only the thread that calls it.
void prepareForWorkers()
{
    // The host was started binding every symbol at once, so that no worker binds one again;
    // the tools a worker runs start afresh and bind as programs usually do.
    ::unsetenv(WorkerSpawn::bindNowVariable);
    ExtractionWorkerProcess::prepareProcess();
    StandardExtractionRegistry::inProcessExtractor(QString());
    for (const ExtractorModule *module : {&ExtractorModule::xml, &ExtractorModule::pdf, &ExtractorModule::images})
        module->load();
    for (void (*prepare)() : {&XMLEventParser::prepare, &ImageSource::prepare}) {
        try {
            prepare();
        } catch (const std::exception &) {
            // A worker that needs the module says that it is missing.
        }
    }
    // What preparing left free in the heap is given back, so a worker's allocations land
    // on fresh pages of its own rather than on pages it shares with the host: each first
    // write to a shared page costs a copy and a flush of every processor's address cache.
    ::malloc_trim(0);
}

} // namespace

bool isRequested(int argc, char **argv)
{
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], ExtractionWorker::hostArgument) == 0)
            return true;
    }
    return false;
}

void runAndExit()
{
    // A status pipe whose reader has gone must be a write error, never the host's end.
    std::signal(SIGPIPE, SIG_IGN);
    // The host keeps the application's priority: a thread of the application waits for
    // every answer, and a host behind other work would hold it up. Each worker lowers its
    // own priority first thing, as a spawned worker does.
    // The application's pidfd, not PR_SET_PDEATHSIG: that signal follows the exit of the
    // thread that started the host, and the application starts it from whichever thread
    // extracts first.
    const pid_t application = launcherPid();
    const int applicationDescriptor = openPidDescriptor(application);
    if (!ParentProcessWatch::parentIsAlive(application))
        std::_Exit(1);
    int socketType = 0;
    socklen_t typeSize = sizeof socketType;
    if (::getsockopt(requestSocket, SOL_SOCKET, SO_TYPE, &socketType, &typeSize) != 0 || socketType != SOCK_SEQPACKET)
        std::_Exit(1);
    prepareForWorkers();

    std::vector<Worker> workers;
    std::vector<pollfd> watched;
    bool retired = false;
    for (;;) {
        watched.clear();
        watched.push_back(pollfd {retired ? -1 : requestSocket, POLLIN, 0});
        watched.push_back(pollfd {applicationDescriptor, POLLIN, 0});
        bool polling = applicationDescriptor < 0;
        for (const Worker &worker : workers) {
            watched.push_back(pollfd {worker.exitDescriptor, POLLIN, 0});
            // No events asked: a pipe's write end reports POLLERR once its reader is gone.
            watched.push_back(pollfd {worker.status, 0, 0});
            polling = polling || (!worker.exited && worker.exitDescriptor < 0);
        }
        const int ready = ::poll(watched.data(), watched.size(), polling ? fallbackPollMilliseconds : -1);
        if (ready < 0 && errno != EINTR)
            endHost(workers, 1);
        if ((watched[1].revents & POLLIN) || !ParentProcessWatch::parentIsAlive(application))
            endHost(workers, 0);

        for (size_t index = 0; index < workers.size(); ++index) {
            Worker &worker = workers[index];
            if (!worker.exited)
                noteExit(worker);
            if (watched[2 + 2 * index + 1].revents & (POLLERR | POLLHUP))
                worker.launcherClosed = true;
        }
        std::erase_if(workers, [](Worker &worker) {
            if (!worker.exited || !worker.launcherClosed)
                return false;
            reap(worker);
            return true;
        });
        if (retired && workers.empty())
            std::_Exit(0);
        if (retired)
            continue;

        if (watched[0].revents & POLLIN) {
            switch (serveRequest(workers)) {
            case Served::request:
                break;
            case Served::retirement:
                retired = true;
                ::close(requestSocket);
                if (workers.empty())
                    std::_Exit(0);
                break;
            case Served::end:
                endHost(workers, 0);
            }
        } else if (watched[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            endHost(workers, 0);
        }
    }
}

}
