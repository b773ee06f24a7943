#pragma once

#include "Indexing/FileDiscoveryResult.h"
#include "Indexing/ScanExclusions.h"
#include "Model/DiscoveredFile.h"

#include <QByteArrayView>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>

#include <functional>
#include <optional>

class MaroviError;
struct IndexRoot;

// Decides which files under an indexed location become documents: walks a folder tree
// for the supported files and document packages in it, answers for a single changed path
// whether it may be indexed at all, and describes one file on request.
//
// What is never indexed: hidden entries (names beginning with ".") and everything in
// them; the excluded folder names and the excluded places (see ScanExclusions), with
// everything in them; the contents of document packages (folders with the extension
// rtfd, pages, numbers or key, which count as one file); symbolic links, which are
// neither indexed nor followed; FIFOs, sockets and devices, which are never opened; and
// entries whose names are not valid UTF-8, which no path text could name faithfully.
//
// An immutable value, copied into background work; its operations may run on any thread.
class FileSystemScanner {
public:
    // Told of every entry that could not be read, on the thread that runs the walk.
    using EnumerationErrorHandler = std::function<void(const QUrl &url, const MaroviError &error)>;
    // Receives each finished log line, on the thread that runs the walk.
    using LogHandler = std::function<void(const QString &line)>;

    // Names matched exactly, case and all, against one path component, whether the entry
    // is a folder or a file.
    static const QSet<QString> &excludedDirectoryNames();
    // Lower-case; compared with the lower-cased extension of a folder.
    static const QSet<QString> &packageExtensions();
    // Whether an entry of this name is left out with everything below it, wherever it
    // lies: a hidden name or an excluded one.
    static bool isExcludedName(QStringView name);
    // Whether a folder of this name is a document package, whose contents no walk enters.
    static bool isPackageName(QStringView name);

    // supportedExtensions: lower-case, without the dot. Empty handlers are not called.
    explicit FileSystemScanner(QSet<QString> supportedExtensions, EnumerationErrorHandler onEnumerationError = {},
                               LogHandler log = {}, ScanExclusions exclusions = ScanExclusions::standard());

    // Walks the folder at startingAt, a file URL of root's folder or of a folder below it,
    // depth first with each folder before its contents and the entries of a folder in
    // byte order of their names. The starting folder itself is never tested. Blocking:
    // run it in background work. An entry that cannot be read, or whose package cannot be
    // measured, adds its path to unreadablePaths, is told to onEnumerationError, and the
    // walk goes on. A folder holding names that are not valid UTF-8 gets one log line. The
    // thread's current cancellation token is polled before each entry; once it is
    // cancelled the walk stops and names the starting folder as unreadable.
    FileDiscoveryResult discoverFiles(const IndexRoot &root, const QUrl &startingAt) const;

    // Describes the entry at url itself (a symbolic link is not followed); url stays as
    // given. Absent when the entry is neither a regular file nor a document package, or
    // its extension is not supported. Throws PosixError when the entry's status cannot
    // be read and passes on the errors of FileFingerprint::packageMetadata.
    std::optional<DiscoveredFile> makeDiscoveredFile(const QUrl &url, const IndexRoot &root) const;

    // Whether the location rules let the path of url, once "." and ".." are resolved, be
    // indexed under root: it lies at or below the root's folder, outside the excluded
    // places, and no component below the root's folder is an excluded name, hidden, or a
    // document package it lies inside. A package itself is accepted when its extension is
    // supported. Never fails: a component that cannot be examined (a file just deleted)
    // is judged by its name alone, so that its document can be removed.
    bool shouldIndex(const QUrl &url, const IndexRoot &root) const;

    // The text stored for a volume or file identifier: a number in decimal, bytes as two
    // lower-case hexadecimal digits each.
    static QString encodeResourceIdentifier(qint64 number);
    static QString encodeResourceIdentifier(QByteArrayView bytes);

    const QSet<QString> &supportedExtensions() const { return m_supportedExtensions; }
    const ScanExclusions &exclusions() const { return m_exclusions; }

private:
    class Walk;

    // places: the exclusions' placesLeftOut() for the walked root.
    static bool isExcluded(const QString &path, const QString &name, const QStringList &places);

    QSet<QString> m_supportedExtensions;
    EnumerationErrorHandler m_onEnumerationError;
    LogHandler m_log;
    ScanExclusions m_exclusions;
};
