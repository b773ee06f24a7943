/*
 * Turns file system events into queued incremental work and keeps the live watch in step with the
 * indexed roots. refreshRoots reloads the roots off the main thread and then restores folder
 * access. restartMonitoring builds the watched set and starts the monitor either at once or on a
 * helper thread, whose end reaches finishMonitoringStart through the event loop. Deliveries reach
 * handle on the coordinator's thread, which drops events a scan already covers, merges the rest
 * into per-root pending batches and restarts a debounce that calls startQueuedWork after three
 * quiet seconds. m_monitorStarting, m_monitorStopRequested and m_monitorRestartPending hold back
 * stop and restart requests that arrive during a start until it ends.
 */
#include "Indexing/IndexCoordinator.h"

#include "Indexing/FSEventFlags.h"
#include "Indexing/FSEventMonitor.h"
#include "Indexing/FolderAccessManager.h"
#include "Model/MaroviError.h"
#include "Model/PathCanonicalizer.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/CancellationError.h"
#include "Support/SleepFor.h"
#include "Support/WithBackgroundWork.h"

#include <QMetaObject>

#include <pthread.h>

namespace {

// File events are gathered this long after the last delivery before a pass starts.
constexpr std::chrono::seconds debounceDelay {3};

// Adds "s" unless the count is exactly one: plural(0, "path") gives "0 paths" and plural(1,
// "path") gives "1 path".
QString plural(qsizetype count, const QString &noun)
{
    return QString::number(count) + u' ' + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

QCoro::Task<void> IndexCoordinator::refreshRoots()
{
    // Guards every member access after an await, because it turns null once the coordinator is
    // destroyed.
    QPointer<IndexCoordinator> self(this);
    // The shared_ptr copy keeps the store alive for the background lambda even if the coordinator
    // goes away meanwhile.
    const std::shared_ptr<SQLiteIndexStore> store = m_store;
    QList<IndexRoot> roots;
    try {
        auto fetch = withBackgroundWork([store] { return store->fetchRoots(); });
        roots = co_await fetch;
    } catch (const CancellationError &) {
        co_return;
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        // A failed load leaves m_roots as it was and does not restore folder access.
        reportError(QStringLiteral("Failed to load indexed roots: "), errorDescription(error));
        co_return;
    }
    if (!self)
        co_return;
    setRoots(std::move(roots));
    restoreFolderAccess();
}

void IndexCoordinator::restartMonitoring()
{
    // Refusing here also clears any pending restart, because stopMonitoring resets
    // m_monitorRestartPending.
    if (m_isShuttingDown || hasUnresolvedFolderAccess()) {
        stopMonitoring();
        return;
    }
    // While a start thread is running, the request is only recorded, and finishMonitoringStart
    // calls this again when that start ends.
    if (m_monitorStarting) {
        m_monitorRestartPending = true;
        return;
    }
    if (!m_roots.isEmpty())
        log(QStringLiteral("Watching ") + plural(m_roots.size(), QStringLiteral("location"))
                + QStringLiteral(" for file changes"),
            DebugLogLevel::info);
    // A root whose first scan has not finished is watched too: nothing replays file
    // events here, so a root must be watched before its first walk for changes made during
    // the walk to be seen (they arrive with ids above the scan's checkpoint). One that is
    // not there yet is left to its scan, which says that it is unavailable.
    QList<FSEventRoot> watched;
    for (const IndexRoot &root : std::as_const(m_roots)) {
        // A root with a stored event id is kept even when it is not readable right now.
        if (!root.lastEventID && !isReadableDirectory(root.path))
            continue;
        // The data folder usually lies in a root (under the home folder): the monitor
        // leaves it out as the walk does. Only the data folder itself as a root would
        // report the index's own writes.
        const bool holdsDatabase = std::any_of(m_ignoredEventPaths.begin(), m_ignoredEventPaths.end(),
                                               [&](const QString &ignored) {
                                                   return ScanExclusions::contains(root.path, ignored);
                                               });
        // Watching is refused when the root holds an ignored path unless the data folder lies
        // strictly inside the root; a root equal to the data folder is always refused once it
        // holds an ignored path.
        const bool leavesDataFolderOut =
            root.path != m_dataFolder && ScanExclusions::contains(root.path, m_dataFolder);
        if (holdsDatabase && !leavesDataFolderOut) {
            log(QStringLiteral("Live file watching is disabled for ") + root.path
                    + QStringLiteral(" because it contains Marovi's own index database"),
                DebugLogLevel::warning);
            continue;
        }
        watched.append(
            FSEventRoot {root.path, root.lastEventID.value_or(0), m_scanner.exclusions().placesLeftOut(root.mode)});
    }
    QPointer<IndexCoordinator> self(this);
    // Delivery is queued onto the coordinator's event loop, so handle runs on its thread, and the
    // self check there drops events that arrive after destruction.
    FSEventMonitor::Handler handler = [self](const QList<MonitoredFSEvent> &events) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, events] {
                if (self)
                    self->handle(events);
            },
            Qt::QueuedConnection);
    };
    const bool walks = std::any_of(watched.cbegin(), watched.cend(),
                                   [&](const FSEventRoot &root) { return !m_eventMonitor->watches(root.path); });
    // If every watched root is already watched, start runs synchronously here and its problems are
    // reported at once.
    if (!walks) {
        m_eventMonitor->start(watched, std::move(handler));
        reportMonitoringProblems();
        return;
    }
    // The monitor lives as long as the coordinator, whose destructor stops the walk and
    // joins the thread; the coordinator hears of the end through its event loop.
    m_monitorStarting = true;
    m_monitorStopRequested = false;
    // Assigning over a joinable std::thread calls std::terminate, so any earlier thread is joined
    // first.
    if (m_monitorStartThread.joinable())
        m_monitorStartThread.join();
    // The thread works on copies of the watched list and the handler, so member changes made
    // during the start do not reach it.
    m_monitorStartThread = std::thread([monitor = m_eventMonitor.get(), watched, handler, self] {
        ::pthread_setname_np(::pthread_self(), "watch setup");
        monitor->start(watched, handler);
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self)
                    self->finishMonitoringStart();
            },
            Qt::QueuedConnection);
    });
}

// During a start, the flag makes finishMonitoringStart stop the monitor again once the thread's
// start has returned.
void IndexCoordinator::stopMonitoring()
{
    m_eventMonitor->stop();
    m_monitorRestartPending = false;
    // A walk that had not reached the monitor yet starts it after this stop.
    if (m_monitorStarting)
        m_monitorStopRequested = true;
}

// Runs on the coordinator's thread after the start thread's queued call. It joins the finished
// thread, then either undoes the start because a stop arrived or reports problems, and finally
// honours a restart requested during the start.
void IndexCoordinator::finishMonitoringStart()
{
    if (m_monitorStartThread.joinable())
        m_monitorStartThread.join();
    m_monitorStarting = false;
    if (m_monitorStopRequested) {
        m_monitorStopRequested = false;
        m_eventMonitor->stop();
    } else {
        reportMonitoringProblems();
    }
    if (m_monitorRestartPending) {
        m_monitorRestartPending = false;
        restartMonitoring();
    }
}

// Polls every 20 ms while a start is in progress. Returns true only if the coordinator still
// exists and the token was not cancelled, and false as soon as a sleep is cancelled.
QCoro::Task<bool> IndexCoordinator::waitUntilWatching(QPointer<IndexCoordinator> self, CancellationToken token)
{
    while (self && self->m_monitorStarting) {
        try {
            co_await sleepFor(std::chrono::milliseconds(20), token);
        } catch (const CancellationError &) {
            co_return false;
        }
    }
    co_return self && !token.isCancelled();
}

// When both problems are present, the watch limit message is written second and is the one left in
// lastError.
void IndexCoordinator::reportMonitoringProblems()
{
    const QStringList failed = m_eventMonitor->failedRoots();
    if (!failed.isEmpty()) {
        const QString message = QStringLiteral("Live file watching could not start for: ") + failed.join(u", ");
        modifyHealth([message](IndexHealth &health) { health.lastError = message; });
        log(message, DebugLogLevel::error);
    }
    const QString limit = m_eventMonitor->watchLimitMessage();
    if (!limit.isEmpty()) {
        modifyHealth([limit](IndexHealth &health) { health.lastError = limit; });
        log(limit, DebugLogLevel::error);
    }
}

void IndexCoordinator::handle(const QList<MonitoredFSEvent> &events)
{
    if (m_isShuttingDown || events.isEmpty())
        return;
    std::map<QString, PendingChangeBatch> delivered;
    for (const MonitoredFSEvent &event : events) {
        // Events flagged historyDone are skipped.
        if (event.flags & FSEventFlags::historyDone)
            continue;
        const QString path = PathCanonicalizer::canonicalize(event.changedPath);
        if (m_ignoredEventPaths.contains(path))
            continue;
        const auto checkpoint = m_bootstrapCheckpoints.find(event.rootPath);
        // An event at or below the checkpoint of a scan running on its root is dropped, because
        // that walk already sees the change: checkpoint 500 drops event 500 and keeps 501.
        if (checkpoint != m_bootstrapCheckpoints.end() && checkpoint->second >= event.eventID)
            continue;
        const auto root = std::find_if(m_roots.cbegin(), m_roots.cend(),
                                       [&](const IndexRoot &candidate) { return candidate.path == event.rootPath; });
        // An event at or below the root's stored last event id has already been applied.
        if (root != m_roots.cend() && root->lastEventID && *root->lastEventID >= event.eventID)
            continue;
        // Events are grouped by root, and each path is added with its id and whether any rescan
        // flag bit is set.
        delivered[event.rootPath].add(path, event.eventID, (event.flags & FSEventFlags::rescanMask) != 0);
    }
    for (const auto &[rootPath, batch] : delivered) {
        m_pendingIncrementalChanges[rootPath].merge(batch);
        log(QStringLiteral("File system change detected for ") + rootPath + QStringLiteral(": ")
                + plural(batch.paths.size(), QStringLiteral("path")) + QStringLiteral(" queued"),
            DebugLogLevel::info);
    }
    if (delivered.empty())
        return;
    // Each delivery that queues something replaces the running debounce, so work starts only after
    // debounceDelay passes with no new delivery.
    if (m_incrementalDebounceTask)
        m_incrementalDebounceTask->cancel();
    m_incrementalDebounceTask =
        TaskHandle<>::start(&IndexCoordinator::runDebounceTask, QPointer<IndexCoordinator>(this));
}

// Starts queued work after the delay unless a newer delivery cancelled it or the coordinator is
// gone.
QCoro::Task<void> IndexCoordinator::runDebounceTask(CancellationToken token, QPointer<IndexCoordinator> self)
{
    try {
        co_await sleepFor(debounceDelay, token);
    } catch (const CancellationError &) {
        co_return;
    }
    if (self && !token.isCancelled())
        self->startQueuedWork();
}

void IndexCoordinator::restoreFolderAccess()
{
    if (!m_folderAccess)
        return;
    QStringList paths;
    for (const IndexRoot &root : std::as_const(m_roots))
        paths.append(root.path);
    const QStringList messages = m_folderAccess->restore(paths);
    // Recovery is flagged only when a load error exists and that error is a decoding error.
    m_folderPermissionRecoveryNeeded = m_folderAccess->loadError() && m_folderAccess->loadError()->isDecodingError();
    emit folderPermissionRecoveryNeededChanged();
    // The previous folder access message is cleared only if it is still the current lastError, so
    // a later, unrelated error survives.
    if (m_folderAccessError && m_health.lastError == m_folderAccessError)
        modifyHealth([](IndexHealth &health) { health.lastError.reset(); });
    // All messages are joined into one error with spaces; an empty list means no folder access
    // error.
    m_folderAccessError = messages.isEmpty() ? std::nullopt : std::optional<QString>(messages.join(u' '));
    if (m_folderAccessError) {
        const QString message = *m_folderAccessError;
        modifyHealth([message](IndexHealth &health) { health.lastError = message; });
        log(message, DebugLogLevel::warning);
    }
}

// Picks the longest root that holds the path, so a nested root wins, and "/" holds everything.
// With roots /a and /a/b, /a/b/c gives /a/b, /a/bc gives /a, and an unrelated path gives an empty
// result.
std::optional<QString> IndexCoordinator::owningRootPath(const QString &path) const
{
    std::optional<QString> owner;
    for (const IndexRoot &root : std::as_const(m_roots)) {
        const bool holds = root.path == u"/" || root.path == path || path.startsWith(root.path + u'/');
        if (holds && (!owner || root.path.size() > owner->size()))
            owner = root.path;
    }
    return owner;
}
