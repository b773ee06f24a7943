#pragma once

#include "Indexing/FolderAccessLoadError.h"
#include "Indexing/FolderBookmarkHandling.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <map>
#include <memory>
#include <optional>

// Keeps the sandboxed build's permission to read the folders the person chose, across
// restarts. Authorising a folder makes a bookmark for it and starts access; all bookmarks
// live in one property-list file ("folder-access.plist" in the data folder, mode 0600,
// its folder 0700) from canonical folder path to bookmark data, always written whole and
// atomically. At start-up and after every change of roots, restore() turns the bookmarks
// of the roots back into access. A damaged file is repaired by copying it aside and
// starting empty. The unsandboxed build has no manager.
//
// Main thread only, one operation at a time; the platform calls are synchronous and the
// file is small. Destroying the manager does not end access.
class FolderAccessManager {
public:
    // Loads storeURL (a path): a missing file is an empty state; a file that cannot be
    // read or decoded leaves the bookmarks empty and sets loadError(). Never fails and
    // starts no access.
    FolderAccessManager(QString storeURL, std::shared_ptr<FolderBookmarkHandling> handler);
    FolderAccessManager(const FolderAccessManager &) = delete;
    FolderAccessManager &operator=(const FolderAccessManager &) = delete;

    // The sandboxed build's one manager, made on first use: "folder-access.plist" in the
    // data folder, with FolderIdentityBookmarks.
    static FolderAccessManager &shared();

    // Makes and keeps a bookmark for the folder and starts access to it, ending access
    // under an earlier authorisation of the same folder. Throws loadError() while it is
    // present, the handler's error when no bookmark can be made or resolved,
    // ExtractionError "Folder permission could not be retained. Select the folder again
    // with Add Folder." when access is refused, and the error of saving the file (access
    // to the folder is then stopped again); on any failure nothing changes.
    void authorize(const QUrl &folder);

    // Brings access in line with the roots' canonical paths: ends access to folders not
    // asked for, drops their bookmarks, and resolves and starts the others that are not
    // active yet, renewing stale bookmarks; the file is rewritten when the bookmarks
    // changed. Returns the sentences for the person, in order, empty when all is well:
    // only the load error's sentence while loadError() is present, else one sentence per
    // folder that could not be restored, and one when the file could not be saved. Never
    // fails.
    QStringList restore(const QStringList &paths);

    // Repairs a damaged file: copies it aside to "folder-access.plist.corrupt-" + an
    // upper-case UUID (mode 0600), replaces it with an empty dictionary, ends all access
    // (the folders that had it become unresolved) and clears loadError(). Returns the
    // copy's path, or nothing when there is no load error. Throws loadError() when the file
    // could not be read rather than decoded, and the error of copying or saving.
    std::optional<QString> repairStorage();

    // Ends all active access; the bookmarks and unresolved paths stay as they are.
    void releaseAll();

    const QString &storeURL() const { return m_storeURL; }
    // The file's content: canonical folder path -> bookmark data.
    const std::map<QString, QByteArray> &bookmarks() const { return m_bookmarks; }
    // The folders whose access is started, by canonical path.
    const std::map<QString, QUrl> &active() const { return m_active; }
    // Kept from loading until a repair.
    const std::optional<FolderAccessLoadError> &loadError() const { return m_loadError; }
    // Folders asked for that are not accessible; any means missing permission.
    const QSet<QString> &unresolvedPaths() const { return m_unresolvedPaths; }

private:
    // Writes the file only; the bookmarks in memory stay as they are.
    void save(const std::map<QString, QByteArray> &bookmarks) const;
    // Restores one folder from its stored bookmark into active(), a renewed bookmark into
    // working; false when it cannot be restored.
    bool restoreFolder(const QString &path, std::map<QString, QByteArray> &working);

    const QString m_storeURL;
    const std::shared_ptr<FolderBookmarkHandling> m_handler;
    std::map<QString, QByteArray> m_bookmarks;
    std::map<QString, QUrl> m_active;
    std::optional<FolderAccessLoadError> m_loadError;
    QSet<QString> m_unresolvedPaths;
};
