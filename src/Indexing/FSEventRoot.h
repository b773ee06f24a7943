#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// One folder the file-event monitor watches, with everything below it.
struct FSEventRoot {
    // The root's path; every event of its watch set carries it unchanged.
    QString path;
    // The file-event id up to which this root's changes were taken in. Every event
    // delivered afterwards has a greater id.
    quint64 sinceEventID = 0;
    // Folders below the root that are never watched and whose changes are never reported,
    // with everything below them: the places its scans leave out.
    QStringList excludedPaths {};

    friend bool operator==(const FSEventRoot &, const FSEventRoot &) = default;
};
