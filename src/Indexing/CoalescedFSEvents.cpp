/*
 * Keeps the events in the order of first report, plus a hash from each (root path, changed path)
 * pair to that event's position, so a repeat costs one lookup and ORs its flags into the earlier
 * event.
 */
#include "Indexing/CoalescedFSEvents.h"

void CoalescedFSEvents::add(const QString &rootPath, const QString &changedPath, quint32 flags)
{
    std::pair key(rootPath, changedPath);
    const auto found = m_positions.constFind(key);
    if (found != m_positions.cend()) {
        m_events[*found].flags |= flags;
        return;
    }
    m_positions.insert(std::move(key), m_events.size());
    m_events.append(MonitoredFSEvent { rootPath, changedPath, 0, flags });
}

void CoalescedFSEvents::discard(const QString &rootPath)
{
    // Re-adding the kept events through add rebuilds m_positions, which would otherwise point past
    // removed entries.
    const QList<MonitoredFSEvent> events = take();
    for (const MonitoredFSEvent &event : events) {
        if (event.rootPath != rootPath)
            add(event.rootPath, event.changedPath, event.flags);
    }
}

QList<MonitoredFSEvent> CoalescedFSEvents::take()
{
    m_positions.clear();
    return std::exchange(m_events, {});
}
