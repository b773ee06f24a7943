#pragma once

#include "Model/AppPaths.h"
#include "Model/IndexingMode.h"

#include <QString>
#include <QStringList>

// The places no walk enters: the system folders that a whole-computer root leaves out,
// and the application's own data folder, which no root indexes. The data folder usually
// lies inside a root (under the home folder); indexing it would index the index.
//
// A path lies in an excluded place when it equals its path or continues it with "/":
// "/procfs" is not in "/proc".
struct ScanExclusions {
    // Consulted only for a root that indexes the whole computer.
    QStringList wholeDiskPrefixes;
    // Left out of every root.
    QString dataDirectory;

    // The pseudo and system file systems of a Linux computer, the mount points of other
    // volumes, then the data folder, which is thus also one of the whole-disk prefixes.
    static ScanExclusions standard(const QString &dataDirectory = AppPaths::dataDirectory());

    // The places a root of this mode leaves out: the data folder, and for the whole
    // computer the whole-disk prefixes too.
    QStringList placesLeftOut(IndexingMode mode) const;

    // Whether path is prefix or lies below it. An empty prefix contains nothing.
    static bool contains(const QString &prefix, const QString &path);
};
