/*
 * Creates the deep-OCR queue on first use and connects its callbacks to the coordinator's health
 * state and content-mutation flushing. Every callback captures a QPointer, so it does nothing once
 * the coordinator has been destroyed. The queue yields whenever the coordinator has a scan,
 * maintenance, a retry, a relocation, pending changes or any other work. Health refreshes after
 * single documents are throttled to at most one per second. A finished drain always triggers a
 * refresh.
 */
#include "Indexing/IndexCoordinator.h"

#include "Indexing/DeepOCRQueue.h"
#include "Indexing/DuplicateFileIndex.h"
#include "Indexing/FolderAccessManager.h"
#include "Support/BootClock.h"

#include <chrono>

namespace {

// Deep-OCR progress recounts the health at most this often.
constexpr std::chrono::seconds deepHealthRefreshInterval {1};
constexpr std::chrono::seconds deepOCRWakeDelay {5};

} // namespace

DeepOCRQueue &IndexCoordinator::deepOCRQueue()
{
    // After the first call, the same queue is returned and none of the wiring below is repeated.
    if (m_deepOCRQueue)
        return *m_deepOCRQueue;
    QPointer<IndexCoordinator> self(this);
    std::unique_ptr<DuplicateFileIndex> duplicates;
    // A duplicate index is built only when no extractor is set. Otherwise the queue receives an
    // empty pointer.
    if (!m_deepOCRExtractor) {
        duplicates = std::make_unique<DuplicateFileIndex>(m_store, m_isOnlineOnly);
        duplicates->setOnProgress([self](const std::optional<QString> &fileName) {
            if (self)
                self->modifyHealth([fileName](IndexHealth &health) { health.duplicateVerificationFile = fileName; });
        });
    }
    // The queue gives way whenever the coordinator has anything else to do.
    auto shouldYield = [self]() {
        // If the coordinator is gone, the queue always yields.
        if (!self)
            return true;
        const IndexCoordinator &coordinator = *self;
        return coordinator.m_isShuttingDown || coordinator.m_scanTask || coordinator.m_maintenanceInProgress
            || coordinator.m_retriesInProgress > 0 || coordinator.m_rootRelocationInProgress || coordinator.m_isPaused
            || coordinator.hasUnresolvedFolderAccess() || coordinator.m_shouldDeferBackgroundOCR()
            || coordinator.m_queuedFullScanReason || !coordinator.m_pendingIncrementalChanges.empty();
    };
    auto enabledExtensions = [self]() -> std::optional<QSet<QString>> {
        // A destroyed coordinator yields an empty set, not std::nullopt.
        return self ? extensionsOf(self->m_registry) : QSet<QString>();
    };
    m_deepOCRQueue = std::make_unique<DeepOCRQueue>(m_store, m_debugConsole, shouldYield, enabledExtensions,
                                                    m_deepOCRExtractor, m_isOnlineOnly, deepOCRWakeDelay,
                                                    std::move(duplicates));
    DeepOCRQueue &queue = *m_deepOCRQueue;
    queue.onProgress = [self](std::optional<OCRProgress> progress) {
        if (self)
            self->modifyHealth([progress](IndexHealth &health) { health.ocrProgress = progress; });
    };
    queue.onDocumentUpdated = [self]() {
        if (!self)
            return;
        // The counter is raised before flushing so that the flush sees this update.
        self->m_pendingContentMutations += 1;
        self->flushContentMutations();
    };
    queue.onDuplicateGroupsUpdated = [self]() {
        if (self)
            self->modifyHealth([](IndexHealth &health) { health.duplicateGroupsVersion += 1; });
    };
    queue.onDocumentProcessed = [self]() -> QCoro::Task<void> { return refreshAfterDeepOCRDocument(self); };
    queue.onDrainFinished = [self]() -> QCoro::Task<void> { return refreshAfterDrain(self); };
    return queue;
}

QCoro::Task<void> IndexCoordinator::refreshAfterDeepOCRDocument(QPointer<IndexCoordinator> self)
{
    // If the last refresh was, say, 0.4 seconds ago, this document does not trigger one.
    if (!self || BootClock::now() - self->m_lastDeepHealthRefresh < deepHealthRefreshInterval)
        co_return;
    // The timestamp is set before the await, so calls that arrive during a slow refresh are also
    // suppressed.
    self->m_lastDeepHealthRefresh = BootClock::now();
    co_await self->refreshHealth();
}

QCoro::Task<void> IndexCoordinator::refreshAfterDrain(QPointer<IndexCoordinator> self)
{
    // Drain completion is not throttled, so the health shown is up to date once the queue empties.
    if (self)
        co_await self->refreshHealth();
}
