#pragma once

#include "Support/CommandRunning.h"

// The one real CommandRunning. Keeps no state, so any number of runs may go on at once
// on different threads.
//
// The tool starts as ChildProcess starts it, in a process group of its own or, inside the
// extraction worker, in the worker's group, and reads /dev/null as standard input (it must
// never read the caller's: inside the extraction worker that is the worker's own request
// stream). Standard output and standard error are drained in the same polling loop, so a
// tool that fills one pipe while we wait on the other cannot stall. Each pipe is capped at
// 32 MiB. On a time-out, cancellation, read error or an overlong output the tool and what
// it started get SIGTERM and, 2 seconds later, SIGKILL; the caller never does.
class CommandRunner final : public CommandRunning {
public:
    static constexpr qsizetype outputLimit = 33'554'432;

    QByteArray run(const QString &executable, const QStringList &arguments, double timeout) const override;
};
