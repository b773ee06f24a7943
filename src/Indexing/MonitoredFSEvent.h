#pragma once

#include <QString>
#include <QtGlobal>

// One change the file-event monitor reports.
struct MonitoredFSEvent {
    // The path of the FSEventRoot whose watch set saw the change, exactly as given.
    QString rootPath;
    // The changed file or folder, spelled from the root's path (not canonicalised).
    QString changedPath;
    // Grows with every delivered event (see FSEventMonitor::currentEventID()).
    quint64 eventID = 0;
    // FSEventFlags bits.
    quint32 flags = 0;

    friend bool operator==(const MonitoredFSEvent &, const MonitoredFSEvent &) = default;
};
