#pragma once

// The executable side of the worker host, shared by "Veltora" and "VeltoraExtractor": a
// process that the application starts once and that forks a worker per file. It stays
// single-threaded all its life (no QCoreApplication, nothing that starts a thread), since
// only a fork of a single-threaded process is a sound copy of it.
namespace ExtractionWorkerHostProcess {

// Whether the command line asks for the host role: any argument equals the host
// argument.
bool isRequested(int argc, char **argv);

// Serves fork requests on ExtractionWorker::hostSocketDescriptor, a Unix sequenced-packet
// socket, until the application closes its end or exits; never returns. Each request
// carries the worker's standard input, standard output and the write end of its status
// pipe; the answer is the worker's pid, or a negated errno. Once retired (WorkerHost.h) it
// serves no more requests and ends when its last worker has been let go.
[[noreturn]] void runAndExit();

}
