#pragma once

// The executable side of the worker role, shared by "Veltora" and "VeltoraExtractor".
namespace ExtractionWorkerProcess {

// Whether the command line asks for the worker role: any argument equals the worker
// argument.
bool isRequested(int argc, char **argv);

// What every worker needs of its process before its life begins: the locale. A worker
// started afresh does it itself; a host does it once for all the workers it forks.
void prepareProcess();

// Prepares the process, runs the worker role to its end and ends the process with its
// status, 0 or 1; never returns. The worker's life needs no event loop, and so no
// QCoreApplication: it starts none.
[[noreturn]] void runAndExit();

// The same for a worker forked by a host, whose process the host prepared: the host has a
// single thread, so the worker learns of its end by a death signal, with no thread of its
// own waiting for it.
[[noreturn]] void runForkedAndExit();

}
