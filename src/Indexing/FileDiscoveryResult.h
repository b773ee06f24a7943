#pragma once

#include "Model/DiscoveredFile.h"

#include <QList>
#include <QStringList>

// What one walk of a folder tree found, and where it could not look.
struct FileDiscoveryResult {
    // In the order the walk met them.
    QList<DiscoveredFile> files;
    // Some entry could not be read, or the walk could not start or was cancelled. The
    // result is then incomplete: a document it did not see may still exist.
    bool encounteredErrors = false;
    // In the order met: the paths under which indexed documents must stay although the
    // walk did not see them.
    QStringList unreadablePaths;

    friend bool operator==(const FileDiscoveryResult &, const FileDiscoveryResult &) = default;
};
