/*
 * Tracks running conversions by key with an id each, so a finished conversion removes only its own
 * entry. clear() puts a wait list in m_clearing that waitWhileClearing() awaits until no clear
 * runs.
 */
#include "App/Preview/PreviewCacheConversions.h"

#include "Support/FileTreeRemoval.h"
#include "Support/WithBackgroundWork.h"

#include <QScopeGuard>

#include <vector>

QCoro::Task<void> PreviewCacheConversions::waitWhileClearing()
{
    // Loops because another clear() can start while this one is awaited; the local pointer keeps
    // the list alive after m_clearing is reset.
    while (const std::shared_ptr<CoroutineWaitList> clearing = m_clearing)
        co_await *clearing;
}

std::optional<TaskHandle<QString>> PreviewCacheConversions::running(const QString &key) const
{
    const auto entry = m_inFlight.constFind(key);
    // A cancelled task belongs to a running clear(), so it is not offered for joining.
    if (entry == m_inFlight.cend() || entry->task.token().isCancelled())
        return std::nullopt;
    return entry->task;
}

QSet<QString> PreviewCacheConversions::keys() const
{
    return QSet<QString>(m_inFlight.keyBegin(), m_inFlight.keyEnd());
}

quint64 PreviewCacheConversions::nextID()
{
    return ++m_lastID;
}

void PreviewCacheConversions::started(const QString &key, quint64 id, TaskHandle<QString> task)
{
    ++m_startedCount;
    m_inFlight.insert(key, InFlight{id, std::move(task)});
}

void PreviewCacheConversions::finished(const QString &key, quint64 id)
{
    // If id 3 for a key was replaced by id 4, finished(key, 3) leaves id 4's entry in place.
    if (const auto entry = m_inFlight.constFind(key); entry != m_inFlight.cend() && entry->id == id)
        m_inFlight.erase(entry);
}

QCoro::Task<QString> PreviewCacheConversions::join(TaskHandle<QString> task, CancellationToken token)
{
    QString page = co_await task.join();
    // This token never cancels the shared task; it only turns this waiter's result into
    // CancellationError.
    token.throwIfCancelled();
    co_return page;
}

QCoro::Task<void> PreviewCacheConversions::clear(QString folder)
{
    const auto cleared = std::make_shared<CoroutineWaitList>();
    m_clearing = cleared;
    // A newer clear's list is left in place, and this one's waiters are released even when
    // deletion throws.
    const auto finished = qScopeGuard([this, cleared] {
        if (m_clearing == cleared)
            m_clearing.reset();
        cleared->complete();
    });
    // Handles are copied first because the joins suspend and m_inFlight can change meanwhile.
    std::vector<TaskHandle<QString>> tasks;
    for (const InFlight &running : std::as_const(m_inFlight))
        tasks.push_back(running.task);
    for (const TaskHandle<QString> &task : tasks)
        task.cancel();
    for (const TaskHandle<QString> &task : tasks) {
        try {
            co_await task.join();
        } catch (...) {
        }
    }
    m_inFlight.clear();
    // The deletion runs off the main thread; its PosixError comes out of this await.
    auto removal = withBackgroundWork([folder] { removeFileTree(folder); });
    co_await removal;
}
