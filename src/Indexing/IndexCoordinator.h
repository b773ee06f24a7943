#pragma once

#include "Indexing/IncrementalScanPlan.h"
#include "Indexing/PreparedIndexingResult.h"
#include "Model/DiscoveredFile.h"
#include "Model/DocumentRecord.h"
#include "Model/IndexRoot.h"
#include "Support/CancellationToken.h"

#include <qcoro/qcorotask.h>

#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class ExtractionAttemptJournal;
class ExtractionRegistry;
class SQLiteIndexStore;

// The one object that owns indexing: the indexed locations, the scans that bring them
// into the index and keep them current, and the maintenance of the index itself.
//
// How the class is put together
// -----------------------------
// Each area is implemented in its own file, IndexCoordinator<Area>.cpp, and declares its
// operations in a section of its own below.
class IndexCoordinator final {
public:
    // Whether a file's content is absent from this computer. Safe to call on any thread.
    using OnlineOnlyTest = std::function<bool(const QString &path)>;

    // ---- The indexing decision for one file (IndexCoordinatorPreparation.cpp) ----------
    //
    // Decides what one discovered file needs, cheapest checks first: skipped as ignored
    // or unsupported, marked seen when unchanged, deferred when online-only, given the
    // OCR text of a verified identical copy, or extracted. Every outcome, every failure
    // included, becomes the returned value; nothing is thrown, and nothing is written
    // except the attempt journal. Reads no coordinator state. Runs on a thread with an
    // event loop (the extraction's time limit is a timer there); blocking work goes to
    // background work. scanStartedAt is seconds since 1970 and becomes the last-seen
    // time of every record and mark built here.
    static QCoro::Task<PreparedIndexingResult>
    prepareIndexingResult(DiscoveredFile file, std::optional<DocumentRecord> existing, ExtractionRegistry registry,
                          double scanStartedAt, OnlineOnlyTest isOnlineOnly,
                          std::shared_ptr<ExtractionAttemptJournal> extractionJournal,
                          std::shared_ptr<SQLiteIndexStore> store, CancellationToken token);

    // Marks the stored record as still present, changing nothing else about it; nothing
    // without a record.
    static std::optional<IndexPersistenceOperation> preservedSeenOperation(const std::optional<DocumentRecord> &existing,
                                                                           double date);
    // The outcome for a file whose content is online-only.
    static PreparedIndexingResult deferredResult(const std::optional<DocumentRecord> &existing, double scanStartedAt);

    // ---- Incremental plans from file events (IndexCoordinatorIncrementalPlan.cpp) ------
    //
    // These read the file system and nothing of the coordinator, so they run in
    // background work.

    // Sorts one location's changed paths into files to index, folders to rescan and paths
    // whose entries go. Paths outside the location are dropped; so is a missing path
    // that cannot be confirmed missing, whose entry then waits for a full scan.
    static IncrementalScanPlan incrementalPlan(const IndexRoot &root, const QStringList &changedPaths,
                                               std::optional<quint64> latestEventID,
                                               const ExtractionRegistry &registry);
    // The folders that cover all of folders, none inside another; the root alone when it
    // is among them.
    static QSet<QString> minimizedDirectoryTargets(const QSet<QString> &folders, const QString &rootPath);
    // Whether path is gone for certain: it does not exist, and its nearest existing
    // ancestor is a folder that can be read, so the absence is not a permission or a
    // missing drive in disguise.
    static bool isConfirmedMissing(const QString &path);

    // ---- Failure sentences and path checks (IndexCoordinatorChecks.cpp) ----------------

    // The sentence for the health's last error when error stopped a scan step; context
    // names the step ("Root '/a' scan failed").
    static QString scanFailureMessage(const std::exception &error, const QString &context);
    // A full database or a file system out of space.
    static bool isStorageFullError(const std::exception &error);
    // The canonical form of path when it is an existing folder that can be read; else
    // IndexMaintenanceError "Choose an existing folder that Marovi can read". Runs the
    // file-system checks in background work.
    static QCoro::Task<QString> validatedRelocationPath(QString path);
    // Whether path (links followed) is a folder that may be listed and entered. Blocks.
    static bool isReadableDirectory(const QString &path);
};
