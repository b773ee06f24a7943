#pragma once

#include "Indexing/MonitoredFSEvent.h"

#include <QHash>
#include <QList>
#include <QString>

#include <utility>

// The events gathered on the monitor's thread for one delivery. Repeated reports of one
// path under one root (a file written in many steps) become one event whose flags join
// theirs, in the place of the first report.
class CoalescedFSEvents {
public:
    void add(const QString &rootPath, const QString &changedPath, quint32 flags);
    // Drops what was gathered for a root no longer watched.
    void discard(const QString &rootPath);

    bool isEmpty() const { return m_events.isEmpty(); }
    // The events in order of first report, without ids; leaves this empty.
    QList<MonitoredFSEvent> take();

private:
    QList<MonitoredFSEvent> m_events;
    // From root path and changed path to the event's position in m_events.
    QHash<std::pair<QString, QString>, qsizetype> m_positions;
};
