/*
 * Grows one pending batch: each path keeps the highest event id reported for it, the batch keeps
 * its overall highest id, and the full-rescan flag stays set once any event or merged batch sets
 * it.
 */
#include "Indexing/PendingChangeBatch.h"

#include <algorithm>

void PendingChangeBatch::add(const QString &path, quint64 eventID, bool requiresRescan)
{
    paths.insert(path);
    // A new path is inserted with 0, so the max gives it eventID.
    quint64 &newest = priorityPaths[path];
    newest = std::max(newest, eventID);
    latestEventID = std::max(latestEventID.value_or(0), eventID);
    requiresFullRescan = requiresFullRescan || requiresRescan;
}

void PendingChangeBatch::addWithoutEvent(const QString &path)
{
    paths.insert(path);
    // An existing event id is kept; a new path gets 0 and sorts after reported ones.
    if (!priorityPaths.contains(path))
        priorityPaths.insert(path, 0);
}

void PendingChangeBatch::merge(const PendingChangeBatch &later)
{
    paths.unite(later.paths);
    for (auto entry = later.priorityPaths.cbegin(); entry != later.priorityPaths.cend(); ++entry) {
        quint64 &newest = priorityPaths[entry.key()];
        newest = std::max(newest, entry.value());
    }
    // A later batch without events leaves latestEventID unchanged, even absent.
    if (later.latestEventID)
        latestEventID = std::max(latestEventID.value_or(0), *later.latestEventID);
    requiresFullRescan = requiresFullRescan || later.requiresFullRescan;
}
