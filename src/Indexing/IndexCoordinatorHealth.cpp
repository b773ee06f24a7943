/*
 * Refreshes health from the store by reading three counts one after another on background threads
 * and publishing each one as it arrives. It then sets lastScanAt to the latest scan time among the
 * roots.
 */
#include "Indexing/IndexCoordinator.h"

#include "Model/MaroviError.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/CancellationError.h"
#include "Support/WithBackgroundWork.h"

QCoro::Task<void> IndexCoordinator::refreshHealth()
{
    QPointer<IndexCoordinator> self(this);
    const std::shared_ptr<SQLiteIndexStore> store = m_store;
    const QSet<QString> enabled = extensionsOf(m_registry);
    // Each count is published as soon as it is read, so a failure leaves the counts
    // before it new and those after it as they were.
    try {
        auto indexed = withBackgroundWork([store] { return store->indexedDocumentCount(); });
        const qint64 indexedCount = co_await indexed;
        if (!self)
            co_return;
        modifyHealth([indexedCount](IndexHealth &health) { health.indexedDocumentCount = indexedCount; });

        auto failed = withBackgroundWork([store] { return store->failedDocumentCount(); });
        const qint64 failedCount = co_await failed;
        if (!self)
            co_return;
        modifyHealth([failedCount](IndexHealth &health) { health.extractorFailures = failedCount; });

        auto pending = withBackgroundWork([store, enabled] { return store->pendingDeepOCRCount(enabled); });
        const qint64 pendingCount = co_await pending;
        if (!self)
            co_return;
        modifyHealth([pendingCount](IndexHealth &health) { health.pendingDeepOCR = pendingCount; });
    } catch (const CancellationError &) {
        co_return;
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        reportError(QStringLiteral("Failed to refresh index health: "), errorDescription(error));
        co_return;
    }
    // Reached only when all three reads succeeded. Roots without a scan time are ignored, and if
    // none has one, lastScanAt becomes empty.
    std::optional<double> lastScanAt;
    for (const IndexRoot &root : std::as_const(m_roots)) {
        if (root.lastScanAt && (!lastScanAt || *root.lastScanAt > *lastScanAt))
            lastScanAt = root.lastScanAt;
    }
    modifyHealth([lastScanAt](IndexHealth &health) { health.lastScanAt = lastScanAt; });
}
