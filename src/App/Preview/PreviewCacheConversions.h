#pragma once

#include "Support/CancellationToken.h"
#include "Support/CoroutineWaitList.h"
#include "Support/TaskHandle.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

// The conversions a preview cache has under way, one per cache key, and its clearing: the
// bookkeeping both rendering caches share. Main thread only.
//
// A started conversion is shared by every request for its key and runs to its end whatever
// happens to them; only clear() stops it. While clear() runs, requests wait for it, since a
// page they made meanwhile would go with the folder.
class PreviewCacheConversions {
public:
    // Returns once no clear() is running.
    QCoro::Task<void> waitWhileClearing();
    bool isClearing() const { return m_clearing != nullptr; }

    // The conversion under way for key that a request may join; none when there is none or
    // clear() is stopping it (a request then starts afresh).
    std::optional<TaskHandle<QString>> running(const QString &key) const;
    // The keys of the conversions under way.
    QSet<QString> keys() const;

    // An id for the conversion about to start, which passes it back to finished().
    quint64 nextID();
    void started(const QString &key, quint64 id, TaskHandle<QString> task);
    // Forgets the conversion, unless a newer one for the same key replaced it meanwhile.
    void finished(const QString &key, quint64 id);
    // How many conversions were started.
    int startedCount() const { return m_startedCount; }

    // Waits for task and returns its page; a request whose own token was cancelled meanwhile
    // gets CancellationError instead, the others the page.
    static QCoro::Task<QString> join(TaskHandle<QString> task, CancellationToken token);

    // Stops every conversion under way and waits for each, then deletes folder; requests
    // wait meanwhile. Throws PosixError when the folder cannot be deleted.
    QCoro::Task<void> clear(QString folder);

private:
    struct InFlight {
        quint64 id = 0;
        TaskHandle<QString> task;
    };

    QHash<QString, InFlight> m_inFlight;
    std::shared_ptr<CoroutineWaitList> m_clearing;
    quint64 m_lastID = 0;
    int m_startedCount = 0;
};
