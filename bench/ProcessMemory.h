#pragma once

#include <QtGlobal>

// The memory of this process as the kernel counts it, for benchmarks that report what a
// workload takes.
namespace ProcessMemory {

// The resident set now and its high-water mark, in kilobytes; 0 when unknown.
qint64 residentKilobytes();
qint64 peakResidentKilobytes();

// The resident sets of every process this one started, and theirs in turn (the web
// engine's renderer and GPU processes, a converter still running), summed, in kilobytes.
qint64 descendantsResidentKilobytes();

// Starts the high-water mark afresh from the present resident set, so that a peak taken
// later describes only what ran since. Returns false where the kernel does not allow it.
bool resetPeak();

}
