/*
 * Runs full scans over all roots and over a single root. The pass-level overload resets health,
 * scans each root with a checkpoint taken just before it and stops early on a database error. It
 * then reloads the roots, restarts monitoring and refreshes health, stores parser versions when no
 * error remains, and finishes the cycle. The per-root overload registers its checkpoint in
 * m_bootstrapCheckpoints so handle drops covered events. It walks and indexes the root, keeps
 * entries for unreadable or disabled content, deletes missing entries only after a complete walk,
 * and records the scan time and checkpoint.
 */
#include "Indexing/IndexCoordinator.h"

#include "Model/AppPreferences.h"
#include "Model/MaroviError.h"
#include "Model/SQLiteError.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/CancellationError.h"
#include "Support/WallClock.h"
#include "Support/WithBackgroundWork.h"

#include <nlohmann/json.hpp>

#include <QUrl>

QCoro::Task<void> IndexCoordinator::performFullScan(QString reason, quint64 generation, CancellationToken token)
{
    QPointer<IndexCoordinator> self(this);
    m_deferredOnlineOnlyPaths.clear();
    modifyHealth([](IndexHealth &health) {
        health.deferredOnlineOnly = 0;
        health.isIndexing = true;
        health.lastError.reset();
        health.currentScanTotal = 0;
        health.currentScanCompleted = 0;
        health.pendingFiles = 0;
    });
    log(QStringLiteral("Starting scan: ") + reason, DebugLogLevel::info);

    // Iterates over a copy so the loop is unaffected if m_roots is replaced while the coroutine is
    // suspended.
    const QList<IndexRoot> roots = m_roots;
    for (const IndexRoot &root : roots) {
        if (token.isCancelled())
            co_return;
        // Taken before the walk, so later events are left to the monitor and handle drops the
        // earlier ones while this root scans.
        const quint64 checkpoint = currentEventID();
        // The failure is held and handled only after the self check, so nothing is reported
        // through a destroyed coordinator.
        std::exception_ptr failure;
        try {
            co_await performFullScan(root, checkpoint, token);
        } catch (const CancellationError &) {
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (!failure)
            continue;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &error) {
            const QString sentence =
                scanFailureMessage(error, QStringLiteral("Root '") + root.path + QStringLiteral("' scan failed"));
            modifyHealth([sentence](IndexHealth &health) { health.lastError = sentence; });
            log(QStringLiteral("Root scan failed for ") + root.path + QStringLiteral(": ") + errorDescription(error),
                DebugLogLevel::error);
            // A database that fails one root fails the next as well.
            if (dynamic_cast<const SQLiteError *>(&error))
                break;
        }
    }
    if (token.isCancelled() || !self)
        co_return;

    co_await refreshRoots();
    if (!self)
        co_return;
    restartMonitoring();
    co_await refreshHealth();
    if (!self)
        co_return;

    // Clean means that neither the root scans nor refreshHealth left a lastError.
    const bool clean = !m_health.lastError;
    log(QStringLiteral("Scan ") + (clean ? QStringLiteral("complete") : QStringLiteral("ended with an issue"))
            + QStringLiteral(": ") + QString::number(m_health.indexedDocumentCount) + QStringLiteral(" indexed, ")
            + QString::number(m_health.extractorFailures) + QStringLiteral(" failed, ")
            + QString::number(m_health.deferredOnlineOnly) + QStringLiteral(" online-only deferred"),
        clean ? DebugLogLevel::success : DebugLogLevel::warning);
    if (clean) {
        // Saves a JSON object mapping each extension to its parser version, under a key that
        // includes the database URL.
        nlohmann::json versions = nlohmann::json::object();
        for (const auto &[extension, version] : currentParserVersions())
            versions[extension.toStdString()] = version.toStdString();
        m_preferences.setValue(QStringLiteral("veltora.parserScan.") + m_store->databaseURL(), versions);
    }
    finishScanCycle(generation);
}

// With an empty checkpointEventID, no checkpoint is registered and no event id is stored.
QCoro::Task<void> IndexCoordinator::performFullScan(IndexRoot root, std::optional<quint64> checkpointEventID,
                                                    CancellationToken token)
{
    QPointer<IndexCoordinator> self(this);
    const std::shared_ptr<SQLiteIndexStore> store = m_store;
    const double scanStartedAt = wallClockSeconds();
    const QString path = root.path;
    log(QStringLiteral("Scanning root: ") + path, DebugLogLevel::info);

    // An unreadable root is skipped with its entries untouched, and the instruction for the user
    // goes to lastError.
    auto readable = withBackgroundWork([path] { return isReadableDirectory(path); }, token);
    if (!co_await readable) {
        if (!self)
            co_return;
        log(QStringLiteral("Skipped scan for ") + path
                + QStringLiteral(": location is missing or unmounted; keeping its index entries"),
            DebugLogLevel::warning);
        const QString sentence = QStringLiteral("Indexed location unavailable: ") + path
            + QStringLiteral(". Reconnect the drive, then use Settings > Folders > Scan Now. If the folder moved, "
                             "use Change\u2026 beside it. Existing search data is retained.");
        modifyHealth([sentence](IndexHealth &health) { health.lastError = sentence; });
        co_return;
    }
    if (!self)
        co_return;

    if (checkpointEventID)
        m_bootstrapCheckpoints[path] = *checkpointEventID;
    // Every way out of the root's scan drops its checkpoint again.
    std::exception_ptr failure;
    try {
        const FileSystemScanner scanner = m_scanner;
        auto walk = withBackgroundWork([scanner, root, path] { return scanner.discoverFiles(root, folderURL(path)); },
                                       token);
        const FileDiscoveryResult discovery = co_await walk;
        token.throwIfCancelled();
        const qsizetype found = discovery.files.size();
        log(QStringLiteral("Found ") + QString::number(found) + QStringLiteral(" supported file")
                + (found == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" in ") + path,
            DebugLogLevel::info);

        // index returns false when some results could not be saved, which later blocks the
        // cleanup.
        const bool complete = co_await index(discovery.files, scanStartedAt, token);
        token.throwIfCancelled();

        // The unreadable folders are handed to preserveDocuments with the same scan start time
        // that the cleanup below uses.
        if (!discovery.unreadablePaths.isEmpty()) {
            auto preserve = withBackgroundWork(
                [store, unreadable = discovery.unreadablePaths, scanStartedAt] {
                    store->preserveDocuments(unreadable, scanStartedAt);
                },
                token);
            co_await preserve;
            modifyHealth([](IndexHealth &health) {
                health.lastError = QStringLiteral(
                    "Some folders could not be read; their indexed text was retained. Check access in Settings.");
            });
        }

        std::optional<QString> incomplete;
        // Cleanup is skipped for read errors not explained by unreadable folders, for unsaved
        // results, or when the root vanished; the final readability check runs only when the first
        // two pass.
        if (discovery.encounteredErrors && discovery.unreadablePaths.isEmpty())
            incomplete = QStringLiteral("the scan hit read errors");
        else if (!complete)
            incomplete = QStringLiteral("some results could not be saved");
        else {
            auto stillReadable = withBackgroundWork([path] { return isReadableDirectory(path); }, token);
            if (!co_await stillReadable)
                incomplete = QStringLiteral("the location disappeared or became unreadable during the scan");
        }

        // Disabled extensions are preserved on every path through here, before any cleanup.
        const QSet<QString> enabled = extensionsOf(m_registry);
        auto preserveDisabled = withBackgroundWork(
            [store, path, enabled, scanStartedAt] { store->preserveDisabledDocuments(path, enabled, scanStartedAt); },
            token);
        co_await preserveDisabled;

        if (incomplete) {
            log(QStringLiteral("Skipping cleanup of missing files for ") + path + QStringLiteral(" because ")
                    + *incomplete,
                DebugLogLevel::warning);
        } else {
            auto cleanup = withBackgroundWork(
                [store, path, scanStartedAt] { return store->deleteMissingDocuments(path, scanStartedAt); }, token);
            const qint64 removed = co_await cleanup;
            if (removed > 0 && self)
                m_pendingContentMutations += removed;
        }

        // The scan time and checkpoint are stored even when cleanup was skipped.
        auto recordScan = withBackgroundWork(
            [store, id = root.id, checkpointEventID] {
                store->setLastScan(wallClockSeconds(), id);
                if (checkpointEventID)
                    store->setLastEventID(*checkpointEventID, id);
            },
            token);
        co_await recordScan;
        if (self) {
            flushContentMutations();
            log(QStringLiteral("Finished root: ") + path, DebugLogLevel::success);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        m_bootstrapCheckpoints.erase(path);
    if (failure)
        std::rethrow_exception(failure);
}
