/*
 * Runs one background thread that polls an inotify descriptor and an eventfd, passes each kernel
 * event to the watch table, which records changes into the pending set, and hands that set to the
 * handler once its gathering deadline has passed. start() creates the instance, the eventfd and
 * the table only from idle; a later start() reconciles the table with the new roots and wakes the
 * thread. stop() joins the thread before it tears that state down. m_stateMutex guards the table,
 * the pending set and the deadline at every step, while m_deliveryMutex is held across each
 * handler call and by start(); event ids come from an atomic counter outside both locks.
 */
#include "Indexing/FSEventMonitor.h"

#include "Indexing/CoalescedFSEvents.h"
#include "Indexing/FSEventFlags.h"
#include "Indexing/InotifyInstance.h"
#include "Indexing/InotifyWatchTable.h"
#include "Model/PosixError.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// How long changes are gathered into one batch; the owner debounces on top of it.
constexpr auto gatheringTime = 1s;
// A drive plugged in again or a folder put back is watched and rescanned within this.
constexpr std::chrono::milliseconds defaultRootCheckInterval = 30s;
// Room for many events per read; a full batch of reads ends a pass, so that a storm of
// events cannot hold a due delivery back.
constexpr qsizetype readBufferSize = 64 * 1024;
// With 64 KiB per read, one wakeup takes in at most 1 MiB of events before the loop moves on to
// root checks and delivery.
constexpr int readsPerPass = 16;

// The default opener; start() treats a PosixError thrown by any opener as the failure of every
// root.
std::unique_ptr<InotifyInstance> openKernelInotify()
{
    return std::make_unique<InotifyInstance>();
}

// Feeds the user message only; an unreadable file gives empty text, and the message then names the
// limit without a number.
QString maximumUserWatches()
{
    QFile file(QStringLiteral("/proc/sys/fs/inotify/max_user_watches"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).trimmed();
}

} // namespace

// An empty opener is replaced by openKernelInotify, so m_openInotify can always be called.
FSEventMonitor::FSEventMonitor(QStringList excludedPaths, InotifyOpener openInotify)
    : m_excludedPaths(std::move(excludedPaths))
    , m_openInotify(openInotify ? std::move(openInotify) : InotifyOpener(openKernelInotify))
    , m_pending(std::make_unique<CoalescedFSEvents>())
    , m_rootCheckInterval(defaultRootCheckInterval)
{
}

FSEventMonitor::~FSEventMonitor()
{
    stop();
}

void FSEventMonitor::start(const QList<FSEventRoot> &roots, Handler handler)
{
    // Raised before anything else, even for an empty list, so ids delivered later stay above every
    // stored one.
    for (const FSEventRoot &root : roots)
        continueEventIDsAfter(root.sinceEventID);
    // Unlike stop() alone, an empty list also clears both failure lists.
    if (roots.isEmpty()) {
        stop();
        std::lock_guard state(m_stateMutex);
        m_failedRoots.clear();
        m_rootsRefusedAtLimit.clear();
        return;
    }

    // Delivery lock first, then state lock, the same order deliverIfDue() uses; taking the
    // delivery lock waits out any handler call in progress.
    std::lock_guard delivery(m_deliveryMutex);
    std::lock_guard state(m_stateMutex);
    m_failedRoots.clear();
    m_rootsRefusedAtLimit.clear();
    // Idle means no table, either never started or stopped; only then are the kernel instance, the
    // eventfd and the thread created.
    const bool idle = !m_table;
    if (idle) {
        try {
            // When the instance cannot be opened, every root is reported failed and the monitor
            // stays idle, with no thread.
            m_inotify = m_openInotify();
        } catch (const PosixError &) {
            for (const FSEventRoot &root : roots)
                m_failedRoots.append(root.path);
            return;
        }
        m_wakeDescriptor = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_wakeDescriptor < 0) {
            m_inotify.reset();
            for (const FSEventRoot &root : roots)
                m_failedRoots.append(root.path);
            return;
        }
        m_table = std::make_unique<InotifyWatchTable>(*m_inotify, m_excludedPaths);
        m_nextRootCheck = std::chrono::steady_clock::now() + m_rootCheckInterval;
    }
    m_handler = std::move(handler);
    // Roots of the last start that are not watched now went away (or met the limit) while
    // the monitor ran; found here, they are back, and whatever changed while they were
    // gone was never reported, as with a root the checks find back.
    QSet<QString> unwatchedBefore;
    if (!idle) {
        for (const FSEventRoot &root : std::as_const(m_roots)) {
            if (!m_table->contains(root.path))
                unwatchedBefore.insert(root.path);
        }
    }
    m_roots = roots;

    QSet<QString> wanted;
    for (const FSEventRoot &root : roots)
        wanted.insert(root.path);
    for (const QString &path : m_table->rootPaths()) {
        if (!wanted.contains(path)) {
            m_table->removeRoot(path);
            m_pending->discard(path);
        }
    }
    for (const FSEventRoot &root : roots) {
        if (m_table->contains(root.path))
            continue;
        // Set by stop() on another thread; the roots not yet walked are then left out of the
        // failure lists as well.
        if (m_abandonWalk.load())
            break;
        // Zero means the root's folder is watched; anything else is an errno value.
        const int error = m_table->addRoot(root.path, root.excludedPaths, *m_pending, &m_abandonWalk);
        if (error == 0) {
            // A root that was unwatched before this call and is watched again is reported with
            // rootChanged, so its owner rescans it.
            if (unwatchedBefore.contains(root.path))
                m_pending->add(root.path, root.path, FSEventFlags::rootChanged);
            continue;
        }
        m_failedRoots.append(root.path);
        // ENOSPC is the watch limit, so such a root appears in both lists.
        if (error == ENOSPC)
            m_rootsRefusedAtLimit.append(root.path);
    }
    // Adding roots may already have put changes in m_pending, which need a deadline.
    armDeadline();

    // A running thread is woken so that it recomputes its poll timeout against any new deadline.
    if (idle)
        m_thread = std::thread(&FSEventMonitor::run, this);
    else
        wake();
}

void FSEventMonitor::stop()
{
    // Set before the state lock is taken: a start() walking a root on another thread holds that
    // lock and learns from this flag to let go.
    m_abandonWalk = true;
    {
        std::lock_guard state(m_stateMutex);
        // Nothing runs; the flag is cleared again so that the next start() walks its roots.
        if (!m_table) {
            m_abandonWalk = false;
            return;
        }
        m_stopping = true;
    }
    // Not under m_deliveryMutex: the thread may be waiting for it to deliver, and sees
    // m_stopping once it has it.
    if (m_thread.joinable()) {
        // Without the wake, poll would sleep out its whole timeout, up to the root check interval.
        wake();
        m_thread.join();
    }
    std::lock_guard state(m_stateMutex);
    // Torn down only after the join, because the thread reads m_inotify, m_table and the eventfd.
    m_table.reset();
    m_inotify.reset();
    ::close(m_wakeDescriptor);
    m_wakeDescriptor = -1;
    // Taking the batch discards the undelivered changes.
    m_pending->take();
    m_deadline.reset();
    m_roots.clear();
    m_handler = nullptr;
    // Cleared so that the thread of the next start() does not end at once.
    m_stopping = false;
    m_abandonWalk = false;
}

bool FSEventMonitor::watches(const QString &rootPath) const
{
    std::lock_guard state(m_stateMutex);
    return m_table && m_table->contains(rootPath);
}

QStringList FSEventMonitor::failedRoots() const
{
    std::lock_guard state(m_stateMutex);
    return m_failedRoots;
}

QStringList FSEventMonitor::limitedRoots() const
{
    std::lock_guard state(m_stateMutex);
    QStringList roots = m_rootsRefusedAtLimit;
    // Roots refused at the limit come first, then the watched roots whose watch set met it.
    if (m_table)
        roots += m_table->limitedRoots();
    return roots;
}

QString FSEventMonitor::watchLimitMessage() const
{
    const QStringList roots = limitedRoots();
    if (roots.isEmpty())
        return {};
    // With the file reading 8192, for instance, the sentence names the system's limit of 8192
    // watched folders.
    const QString maximum = maximumUserWatches();
    const QString limit = maximum.isEmpty()
        ? QStringLiteral("the system's limit on watched folders (fs.inotify.max_user_watches)")
        : QStringLiteral("the system's limit of %1 watched folders (fs.inotify.max_user_watches)").arg(maximum);
    return QStringLiteral("Live file watching reached %1 for: %2. Changes in the folders left unwatched are found by "
                          "the next scan; raise the limit to watch them live.")
        .arg(limit, roots.join(QStringLiteral(", ")));
}

quint64 FSEventMonitor::currentEventID() const
{
    return m_lastEventID.load();
}

void FSEventMonitor::continueEventIDsAfter(quint64 storedEventID)
{
    quint64 current = m_lastEventID.load();
    // Raises the counter to storedEventID only when it is lower; a failed exchange reloads current
    // and tests again, so neither a concurrent call nor a delivery ever lowers it. For example,
    // with the counter at 5 and a stored id of 9, it becomes 9 and the next delivered event gets
    // 10.
    while (current < storedEventID && !m_lastEventID.compare_exchange_weak(current, storedEventID)) {
    }
}

void FSEventMonitor::setRootCheckInterval(std::chrono::milliseconds interval)
{
    {
        std::lock_guard state(m_stateMutex);
        m_rootCheckInterval = interval;
        // The new interval counts from now, not from the last check; a running thread is woken to
        // recompute its timeout.
        m_nextRootCheck = std::chrono::steady_clock::now() + interval;
        if (!m_table)
            return;
    }
    wake();
}

void FSEventMonitor::run()
{
    ::pthread_setname_np(::pthread_self(), "file events");
    std::vector<char> buffer(readBufferSize);
    for (;;) {
        int timeout = -1;
        pollfd descriptors[2] {};
        {
            std::lock_guard state(m_stateMutex);
            if (m_stopping)
                return;
            using std::chrono::milliseconds;
            // Sleeps until whichever comes first: the delivery deadline or the next root check.
            const auto wakeAt = m_deadline ? std::min(*m_deadline, m_nextRootCheck) : m_nextRootCheck;
            // Rounded up so that poll never returns before the due time; a time already past gives
            // 0, and a distant one is capped at INT_MAX milliseconds.
            const auto remaining = std::chrono::ceil<milliseconds>(wakeAt - std::chrono::steady_clock::now());
            timeout = static_cast<int>(std::clamp<milliseconds::rep>(remaining.count(), 0, INT_MAX));
            descriptors[0] = { m_inotify->descriptor(), POLLIN, 0 };
            descriptors[1] = { m_wakeDescriptor, POLLIN, 0 };
        }
        // A failed poll leaves every revents clear: the loop then only delivers what is due.
        ::poll(descriptors, 2, timeout);
        if (descriptors[1].revents & POLLIN) {
            std::uint64_t count = 0;
            // The read resets the eventfd's counter to zero however many wakes were written, so
            // the next poll blocks again.
            [[maybe_unused]] const ssize_t ignored = ::read(descriptors[1].fd, &count, sizeof count);
        }
        if (descriptors[0].revents & POLLIN)
            readEvents(buffer);
        checkRootsIfDue();
        deliverIfDue();
    }
}

void FSEventMonitor::readEvents(std::vector<char> &buffer)
{
    std::lock_guard state(m_stateMutex);
    // Ends on an empty or failed read, after readsPerPass reads, or once stopping.
    for (int pass = 0; pass < readsPerPass && !m_stopping; ++pass) {
        const qsizetype length = m_inotify->read(buffer.data(), static_cast<qsizetype>(buffer.size()));
        if (length <= 0)
            break;
        qsizetype offset = 0;
        // The buffer holds packed records of varying length, each a fixed header followed by len
        // bytes of name; a partial header at the end is not read.
        while (offset + static_cast<qsizetype>(sizeof(inotify_event)) <= length) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer.data() + offset);
            m_table->take(*event, *m_pending);
            offset += static_cast<qsizetype>(sizeof(inotify_event) + event->len);
        }
    }
    armDeadline();
}

void FSEventMonitor::checkRootsIfDue()
{
    std::lock_guard state(m_stateMutex);
    const auto now = std::chrono::steady_clock::now();
    if (m_stopping || now < m_nextRootCheck)
        return;
    // The next check is measured from now, so a late check does not bring the following one
    // forward.
    m_nextRootCheck = now + m_rootCheckInterval;
    // Runs before the loop below, so a root the table lets go of here is looked for again in this
    // same check.
    m_table->dropReplacedRoots(*m_pending);
    for (const FSEventRoot &root : std::as_const(m_roots)) {
        // Roots already watched and roots still missing are skipped; a root watched again leaves
        // both failure lists and is reported rootChanged for a rescan.
        if (m_table->contains(root.path) || m_table->addRoot(root.path, root.excludedPaths, *m_pending) != 0)
            continue;
        m_failedRoots.removeAll(root.path);
        m_rootsRefusedAtLimit.removeAll(root.path);
        m_pending->add(root.path, root.path, FSEventFlags::rootChanged);
    }
    armDeadline();
}

void FSEventMonitor::deliverIfDue()
{
    std::lock_guard delivery(m_deliveryMutex);
    QList<MonitoredFSEvent> events;
    Handler handler;
    {
        std::lock_guard state(m_stateMutex);
        // Stopping, or a batch that is not due yet, delivers nothing.
        if (m_stopping || !m_deadline || std::chrono::steady_clock::now() < *m_deadline)
            return;
        m_deadline.reset();
        events = m_pending->take();
        handler = m_handler;
    }
    for (MonitoredFSEvent &event : events)
        event.eventID = m_lastEventID.fetch_add(1) + 1;
    if (handler && !events.isEmpty())
        handler(events);
}

void FSEventMonitor::armDeadline()
{
    // Arms only when no deadline is running, so events that arrive during a gathering second join
    // that batch instead of delaying it: events at 0 s and 0.8 s both go out at 1 s.
    if (!m_deadline && !m_pending->isEmpty())
        m_deadline = std::chrono::steady_clock::now() + gatheringTime;
}

void FSEventMonitor::wake() const
{
    const std::uint64_t one = 1;
    // A write that fails because the counter is full changes nothing, since the counter is then
    // already non-zero and poll still reports it.
    [[maybe_unused]] const ssize_t ignored = ::write(m_wakeDescriptor, &one, sizeof one);
}
