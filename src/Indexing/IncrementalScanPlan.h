#pragma once

#include <QStringList>

#include <optional>

// What one location's pending file events ask for, each list of canonical paths in
// ascending order.
struct IncrementalScanPlan {
    // Existing files of an enabled type, not inside a folder target.
    QStringList filePaths;
    // Existing folders to rescan, none inside another.
    QStringList directoryPaths;
    // Paths whose index entries go: confirmed missing, or files of a type not enabled.
    QStringList deletedPaths;
    std::optional<quint64> latestEventID;
    // A plan never asks for a whole rescan itself; the pass reads the batch's own flag.
    bool requiresFullRescan = false;

    friend bool operator==(const IncrementalScanPlan &, const IncrementalScanPlan &) = default;
};
