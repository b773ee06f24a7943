#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include <sys/types.h>

// The application's worker host: the worker executable, started with the host argument,
// forks a worker per file on request. A start then costs a fork of a process that has
// already loaded its libraries and run its static initialisation, instead of an exec that
// does both again. Requests from any thread are served one at a time.
//
// Every worker of one host shares its memory layout (library, stack and heap addresses,
// the stack canary), so a host serves a bounded number of forks, and none after one of its
// workers crashed: a new host then gets a layout of its own.
namespace WorkerHost {

// What the application sends on the host's socket: a request for a worker, with its three
// descriptors, or the word that no request follows.
inline constexpr char forkRequest = 'w';
inline constexpr char retirement = 'r';

// What the host writes on a worker's status pipe once the worker has exited.
struct ExitReport {
    // The exit code, or the number of the signal that ended the worker.
    std::int32_t status = 0;
    // 1 when a signal ended it.
    std::int32_t bySignal = 0;
};

// How long the host may take to answer a request, or to report the exit of a worker it
// forked, before the application looks at why it has not: it does nothing else, so an
// answer takes a moment even on a loaded machine.
inline constexpr std::chrono::seconds answerWait {5};

// How many workers one host forks before the next request starts a new host.
inline constexpr int forksPerHost = 256;

// One started host, shared by the workers it forked. Whichever thread reads a worker's
// outcome acts on the host through it without waiting for a request under way.
class Instance;

struct ForkedWorker {
    pid_t pid = -1;
    std::shared_ptr<Instance> host;
};

// Has the host fork a worker whose standard input and output are copies of input and
// output; the worker leads a group of its own before its pid is returned. Once the worker
// has exited the host writes an ExitReport to status, a pipe's write end, and reaps the
// worker only after the pipe's read end is closed, so that until then its pid and group id
// cannot name another process. The host ends when the application goes; the workers it
// forked end with it.
//
// Starts the host on first need, or anew when the running one serves another executable,
// has served its forks or was retired. Nothing when the host cannot be started, has died,
// or does not answer within answerWait; a host that does not answer is retired, as it may
// only be slow, and the request stays with it: should it answer late, the worker it forks
// gets these descriptors, so they must not serve another request. Throws PosixError with
// the errno of a fork that the host could not make. The worker counts as in use until
// release().
std::optional<ForkedWorker> forkWorker(const QString &executable, int input, int output, int status);

// The application no longer waits on a worker the host forked.
void release(Instance &host);

// The next request goes to a new host, and this one ends once the workers it forked have
// ended; its workers are not killed, as they would be with their host. A retired host that
// is stopped, and so would never end, is killed once none of its workers is in use. Never
// waits.
void retire(Instance &host);

// Whether the host is stopped (by a signal, or held by a debugger): it then answers and
// reports nothing until it is continued.
bool isStopped(const Instance &host);

// Whether end() took the host, rather than its own end or a replacement.
bool wasEnded(const Instance &host);

// Lets a host that has exited or was retired go, so that it is reaped or ends now rather
// than on the next request. Waits for no request under way: it runs on the thread that
// starts workers, after any request already queued there.
void tidySoon();

// Sends signal number to every host this process started and lets them go; their workers,
// which watch them, end with them. The next request starts a new host.
void end(int number);

}
