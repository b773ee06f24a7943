#pragma once

#include <QtGlobal>

#include <sys/resource.h>

// The most memory this process has held at once so far, in bytes. Tests compare it before
// and after one call; CTest runs each test in its own process, so no earlier test's peak
// hides what the call cost.
inline qint64 peakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}
