#pragma once

#include <QString>

#include <optional>

#include <sys/types.h>

// The application's worker host: the worker executable, started once with the host
// argument, forks a worker per file on request. A start then costs a fork of a process
// that has already loaded its libraries and run its static initialisation, instead of an
// exec that does both again. Requests from any thread are served one at a time.
namespace WorkerHost {

// Has the host fork a worker whose standard input and output are copies of input and
// output, and returns the worker's pid; the worker leads a group of its own before the
// pid is returned. Once the worker has exited the host writes its status (an int, as
// terminationStatus() gives it) to status, a pipe's write end, and reaps the worker only
// after the pipe's read end is closed, so that until then its pid and group id cannot
// name another process.
//
// Starts the host on first need, or anew when the running one serves another
// executable; a host that has died, or cannot be started, is started once more. Nothing
// when that fails too: the caller then starts the worker itself. Throws PosixError with
// the errno of a fork that the host could not make.
std::optional<pid_t> forkWorker(const QString &executable, int input, int output, int status);

// Lets the host go when it has exited, so that it is reaped now rather than on the next
// request. For a worker whose status pipe ended without a status.
void endIfGone();

// Sends signal number to the host's group and lets the host go; its workers, which watch
// it, end with it. The next request starts a new host.
void end(int number);

}
