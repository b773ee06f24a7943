#pragma once

#include "Indexing/FSEventRoot.h"
#include "Indexing/MonitoredFSEvent.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class CoalescedFSEvents;
class InotifyInstance;
class InotifyWatchTable;

// Keeps the index current between scans: watches each root with everything below it
// through inotify and hands the changes, gathered for one second, to one handler.
//
// Linux keeps no journal of file events, so nothing is replayed after a restart and the
// event ids are the monitor's own: a counter that every delivered event advances, started
// above the ids stored from earlier runs. Where the kernel loses events the monitor says
// so in the flags (FSEventFlags): a queue overflow asks for a rescan of every root, the
// watch limit for a rescan of the root that met it, and a root folder deleted, moved or
// unmounted reports rootChanged.
//
// A root that cannot be watched (a drive not mounted, a folder moved away) is looked for
// again at every check of the roots, twice a minute by default, and so is every watched
// root's folder, since the kernel reports no drive mounted over it. A root found back, or
// found replaced, is watched anew and reported with rootChanged, which asks for its rescan.
//
// start() and stop() are called from one thread at a time (the owner's main thread), never
// from the handler; the other operations from any thread.
class FSEventMonitor {
public:
    // Runs on the monitor's own thread, never twice at once, with batches in the order
    // they were gathered. It must not block: the next batch waits for it.
    using Handler = std::function<void(const QList<MonitoredFSEvent> &events)>;
    // Opens the kernel instance at each start from idle.
    using InotifyOpener = std::function<std::unique_ptr<InotifyInstance>()>;

    // excludedPaths: folders that are never watched and whose changes are never
    // reported, with everything below them, in whichever root they lie; each root may
    // name more of its own.
    explicit FSEventMonitor(QStringList excludedPaths = {}, InotifyOpener openInotify = {});
    // Stops first.
    ~FSEventMonitor();
    FSEventMonitor(const FSEventMonitor &) = delete;
    FSEventMonitor &operator=(const FSEventMonitor &) = delete;

    // Watches exactly these roots from now on, and calls only this handler. Roots that
    // were already watched keep their watches, so no change in them is lost across the
    // call; roots left out are no longer watched and their undelivered changes are
    // dropped. Every folder of a new root is watched before this returns, so a scan that
    // starts afterwards misses nothing. An empty list stops the monitor.
    void start(const QList<FSEventRoot> &roots, Handler handler);
    // Stops watching, drops undelivered changes, ends the monitor's thread and closes the
    // inotify instance. Safe when nothing runs. failedRoots() keeps its value. A start()
    // that is walking a new root's folders on another thread gives up at the next folder,
    // so a stop never waits for the walk of a whole computer; the stop comes after it.
    void stop();
    // Whether the last start() watches rootPath (in whole or in part, at the watch limit).
    bool watches(const QString &rootPath) const;

    // The roots of the last start() whose own folder could not be watched (missing, not a
    // folder, not readable, or the watch limit reached) and has not been found since, in
    // the order of the roots.
    QStringList failedRoots() const;
    // The roots not watched whole because the system's watch limit was reached: the roots
    // of the last start() refused at the limit, then the watched roots whose set met it
    // (each was reported for a rescan when it did).
    QStringList limitedRoots() const;
    // A sentence for the user naming the watch limit and limitedRoots(); empty when the
    // limit was not reached.
    QString watchLimitMessage() const;

    // The id of the newest delivered event; an event delivered later has a greater one.
    quint64 currentEventID() const;
    // Makes every event delivered from now on have an id greater than storedEventID.
    // start() does this with each root's sinceEventID; the owner calls it at launch with
    // every stored id before it reads currentEventID().
    void continueEventIDsAfter(quint64 storedEventID);

    // How often the roots are checked; the next check comes this long from now.
    void setRootCheckInterval(std::chrono::milliseconds interval);

private:
    void run();
    void readEvents(std::vector<char> &buffer);
    void checkRootsIfDue();
    void deliverIfDue();
    // Under m_stateMutex: starts the gathering time of a new batch.
    void armDeadline();
    void wake() const;

    const QStringList m_excludedPaths;
    const InotifyOpener m_openInotify;

    // Held by the delivering thread while it runs the handler, and by start(), so that
    // once start() returns no earlier handler runs again.
    std::mutex m_deliveryMutex;
    // Guards everything below except m_lastEventID.
    mutable std::mutex m_stateMutex;
    std::unique_ptr<InotifyInstance> m_inotify;
    std::unique_ptr<InotifyWatchTable> m_table;
    std::unique_ptr<CoalescedFSEvents> m_pending;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    // The roots of the last start(), watched or not.
    QList<FSEventRoot> m_roots;
    std::chrono::milliseconds m_rootCheckInterval;
    std::chrono::steady_clock::time_point m_nextRootCheck;
    Handler m_handler;
    QStringList m_failedRoots;
    QStringList m_rootsRefusedAtLimit;
    // An eventfd that wakes the thread for a new deadline or for stopping.
    int m_wakeDescriptor = -1;
    bool m_stopping = false;
    // Set by stop() before it waits for the state, so that a walk holding it lets go.
    std::atomic<bool> m_abandonWalk = false;
    std::thread m_thread;

    std::atomic<quint64> m_lastEventID = 0;
};
