#pragma once

#include <QSet>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <functional>

// Keeps a folder of cached previews within a total size, a number of entries and an age.
// Each entry is a folder directly inside the cache folder, named as its cache names it;
// anything else there (plain files, links, hidden folders such as a conversion's
// temporary folder, folders under other names) is neither counted nor ever removed.
// Nothing is followed through a link: the cache folder itself being a link leaves
// everything alone, a link inside an entry is removed as a link, never its target, and
// counts no bytes.
struct PreviewCachePolicy {
    using Clock = std::chrono::system_clock;
    // Whether a child of the cache folder, by its name, is one of the cache's entries.
    using EntryName = std::function<bool(const QString &name)>;

    qint64 maximumBytes = 0;
    qint64 maximumEntries = 0;
    // Seconds.
    double maximumAge = 0;

    // 128 MiB, 64 entries, 30 days: the limits of every preview cache.
    static PreviewCachePolicy standard();

    // Removes the entries beyond the limits, newest first (equal dates by name), never one
    // named in preserving; preserved entries use up the count and size budgets first.
    // Returns how many entries it removed. Throws PosixError for a folder that cannot be
    // read or measured (before anything is removed) or an entry that cannot be removed
    // (removals before it stand), and CancellationError when the thread's current token
    // is cancelled.
    qint64 prune(const QString &root, const QSet<QString> &preserving, Clock::time_point now,
                 const EntryName &isEntryName) const;

    // The logical size of every regular file beneath folder, links not followed. Throws
    // PosixError when a folder beneath it cannot be read.
    static qint64 bytes(const QString &folder);
};
