#pragma once

#include <QString>

#include <sys/types.h>

namespace WorkerSpawn {

// The dynamic linker's switch that binds every symbol as a program starts instead of on
// first call.
inline constexpr const char *bindNowVariable = "LD_BIND_NOW";

enum class Binding {
    // Each symbol on its first call, as programs start by default.
    onFirstCall,
    // Every symbol as the program starts: for a host whose forked workers would otherwise
    // each bind, again, the same symbols the host never called.
    allAtStart,
};

// Starts executable with the single argument, leading a process group of its own from
// the moment it exists, with input as its standard input and output as its standard
// output (/dev/null for either when -1), standard error on /dev/null and, when given, extra as
// ExtractionWorker::hostSocketDescriptor. Its environment is the application's with
// OMP_THREAD_LIMIT=1, so Tesseract's OpenMP stays on one thread per worker, and
// VELTORA_LAUNCHER_PID naming this process, and with binding allAtStart, LD_BIND_NOW=1. Throws PosixError with the errno of a failed
// launch.
pid_t start(const QString &executable, const char *argument, int input, int output, int extra = -1,
            Binding binding = Binding::onFirstCall);

}
