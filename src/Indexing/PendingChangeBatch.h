#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

// The file events of one indexed location that wait for an incremental pass. Batches
// only grow: intake adds to them and merges them, and a scan takes them whole.
struct PendingChangeBatch {
    // Canonical paths reported since the batch began.
    QSet<QString> paths;
    // The highest event id reported for each path; the priority step takes the newest.
    QHash<QString, quint64> priorityPaths;
    // The highest event id of the batch; present once an event was added.
    std::optional<quint64> latestEventID;
    // Some event said the location's history is incomplete: the pass rescans it whole.
    bool requiresFullRescan = false;

    // Takes in one event on path; requiresRescan is never undone by a later event.
    void add(const QString &path, quint64 eventID, bool requiresRescan);
    // Takes in path to be indexed again though no event reported it. It carries no event id,
    // so it moves no checkpoint on, and the priority step takes it after every reported one.
    void addWithoutEvent(const QString &path);
    // Takes in a later batch of the same location.
    void merge(const PendingChangeBatch &later);

    friend bool operator==(const PendingChangeBatch &, const PendingChangeBatch &) = default;
};
