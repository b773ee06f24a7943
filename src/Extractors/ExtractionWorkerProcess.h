#pragma once

// The executable side of the worker role, shared by "Veltora" and "VeltoraExtractor".
namespace ExtractionWorkerProcess {

// Whether the command line asks for the worker role: any argument equals the worker
// argument.
bool isRequested(int argc, char **argv);

// Runs the worker role to its end inside its own QCoreApplication and ends the process
// with its status, 0 or 1; never returns.
[[noreturn]] void runAndExit(int argc, char **argv);

}
