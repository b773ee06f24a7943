#pragma once

#include "Indexing/PreparedIndexingResult.h"
#include "Model/DiscoveredFile.h"
#include "Model/DocumentRecord.h"
#include "Support/CancellationToken.h"

#include <qcoro/qcorotask.h>

#include <QString>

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
