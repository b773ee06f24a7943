/*
 * Stores and restores folder permissions through one bookmark file. The constructor reads and
 * decodes the file once and records a load error instead of throwing. authorize() and restore()
 * each build a new bookmark map, write it with save(), and adopt it only after the write succeeds,
 * so memory matches the file. m_active and m_unresolvedPaths are shared by every operation:
 * authorize() and restoreFolder() move a folder from unresolved to active, while restore() and
 * repairStorage() mark folders unresolved. Each path that starts access and then fails calls
 * stopAccess before it returns or rethrows.
 */
#include "Indexing/FolderAccessManager.h"

#include "Extractors/FileContents.h"
#include "Extractors/PrivateDirectory.h"
#include "Indexing/BookmarkPropertyList.h"
#include "Indexing/FolderIdentityBookmarks.h"
#include "Indexing/PropertyListDecodingError.h"
#include "Model/AppPaths.h"
#include "Model/ExtractionError.h"
#include "Model/PathCanonicalizer.h"
#include "Model/PosixError.h"
#include "Support/AtomicFileWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>

#include <sys/stat.h>

namespace {

const QString storeFileName = QStringLiteral("folder-access.plist");
const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Returns the text after the last slash, so "/Users/a/Docs" gives "Docs". A lone "/" is returned
// as it is, because the text after its slash would be empty. A path without a slash comes back
// whole, since lastIndexOf gives -1 and mid(0) takes everything.
QString lastPathComponent(const QString &path)
{
    if (path == u'/')
        return path;
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString reconnectMessage(const QString &path)
{
    return QStringLiteral("Reconnect the drive if needed, then select \u201C%1\u201D again using Settings > Folders > "
                          "Change\u2026. Existing search data is retained.")
        .arg(lastPathComponent(path));
}

QString loadErrorMessage(const FolderAccessLoadError &error)
{
    // The sentence follows the error's kind, as repairStorage() does: only a decoding error can be
    // repaired, and a read error needs access fixed and a restart.
    if (error.isDecodingError()) {
        return QStringLiteral("Saved folder permissions are damaged. Use Settings > Folders > Repair Permissions, then "
                              "select each folder again. Existing search data is retained.");
    }
    return QStringLiteral("Saved folder permissions could not be read. Check access to Marovi's data folder and "
                          "restart the app. Existing search data is retained.");
}

}

FolderAccessManager::FolderAccessManager(QString storeURL, std::shared_ptr<FolderBookmarkHandling> handler)
    : m_storeURL(std::move(storeURL))
    , m_handler(std::move(handler))
{
    QByteArray bytes;
    try {
        bytes = FileContents::readAll(m_storeURL);
    } catch (const PosixError &error) {
        // A missing file is a normal empty state and records no error. Any other read failure is
        // recorded as a non-decoding error, and the bookmarks stay empty.
        if (error.code() != ENOENT) {
            m_loadError.emplace(QStringLiteral("Could not read the folder permission file %1: %2.")
                                    .arg(m_storeURL, error.message()),
                                false);
        }
        return;
    }
    try {
        m_bookmarks = BookmarkPropertyList::decode(bytes, QStringLiteral("the folder permission file ") + m_storeURL);
    } catch (const PropertyListDecodingError &error) {
        // Marked as a decoding error so that repairStorage() may set the file aside.
        m_loadError.emplace(error.message(), true);
    }
}

FolderAccessManager &FolderAccessManager::shared()
{
    static FolderAccessManager manager(AppPaths::dataDirectory() + u'/' + storeFileName,
                                       std::make_shared<FolderIdentityBookmarks>());
    return manager;
}

void FolderAccessManager::authorize(const QUrl &folder)
{
    // While the file is unreadable or damaged nothing is saved, so the damaged file is not
    // overwritten before repairStorage() can copy it aside.
    if (m_loadError)
        throw *m_loadError;
    const QByteArray bookmark = m_handler->makeBookmark(folder);
    // Stale or not, the bookmark was made a moment ago.
    const QUrl resolved = m_handler->resolveBookmark(bookmark).url;
    if (!m_handler->startAccess(resolved))
        throw ExtractionError(
            QStringLiteral("Folder permission could not be retained. Select the folder again with Add Folder."));
    // The key is the canonical path of the resolved folder, which is the form of the paths
    // restore() receives, so restore() will find this bookmark.
    const QString key = PathCanonicalizer::canonicalize(resolved.toLocalFile());

    // Works on a copy so that m_bookmarks changes only after the file has been written.
    std::map<QString, QByteArray> updated = m_bookmarks;
    updated[key] = bookmark;
    try {
        save(updated);
    } catch (...) {
        // Access was started above and nothing else has changed yet, so stopping it here undoes
        // the whole call.
        m_handler->stopAccess(resolved);
        throw;
    }
    // Access under an earlier authorisation of the same key is ended only after the save, so any
    // failure above leaves it running.
    if (const auto earlier = m_active.find(key); earlier != m_active.end())
        m_handler->stopAccess(earlier->second);
    m_active[key] = resolved;
    m_bookmarks = std::move(updated);
    m_unresolvedPaths.remove(key);
}

QStringList FolderAccessManager::restore(const QStringList &paths)
{
    const QSet<QString> requested(paths.begin(), paths.end());
    for (auto entry = m_active.begin(); entry != m_active.end();) {
        if (requested.contains(entry->first)) {
            ++entry;
            continue;
        }
        const QUrl url = entry->second;
        entry = m_active.erase(entry);
        m_handler->stopAccess(url);
    }
    // Rebuilt from scratch: every requested path that is not already active starts out unresolved,
    // and restoreFolder() removes each one it restores.
    m_unresolvedPaths.clear();
    for (const QString &path : paths) {
        if (!m_active.contains(path))
            m_unresolvedPaths.insert(path);
    }
    // With a load error m_bookmarks is empty, so the one load sentence is returned, requested
    // folders stay unresolved, and the file is left untouched.
    if (m_loadError)
        return {loadErrorMessage(*m_loadError)};

    // Bookmarks of folders that are no longer roots are dropped here.
    std::map<QString, QByteArray> working;
    for (const auto &[path, bookmark] : m_bookmarks) {
        if (requested.contains(path))
            working.emplace(path, bookmark);
    }
    QStringList messages;
    for (const QString &path : paths) {
        if (!m_active.contains(path) && !restoreFolder(path, working))
            messages.append(reconnectMessage(path));
    }
    // The file is written only when a bookmark was dropped or renewed. If the save fails,
    // m_bookmarks keeps its old content, but access already started stays active.
    if (working != m_bookmarks) {
        try {
            save(working);
            m_bookmarks = std::move(working);
        } catch (const MaroviError &error) {
            messages.append(QStringLiteral("Updated folder permissions could not be saved: ") + error.message());
        }
    }
    return messages;
}

bool FolderAccessManager::restoreFolder(const QString &path, std::map<QString, QByteArray> &working)
{
    const auto stored = m_bookmarks.find(path);
    if (stored == m_bookmarks.end())
        return false;
    FolderBookmarkHandling::Resolution resolution;
    try {
        resolution = m_handler->resolveBookmark(stored->second);
    } catch (const MaroviError &) {
        return false;
    }
    if (!m_handler->startAccess(resolution.url))
        return false;
    // The resolved folder must be the one asked for, because active() is keyed by the requested
    // path. A bookmark that now leads to another canonical path is refused and its access ended.
    if (PathCanonicalizer::canonicalize(resolution.url.toLocalFile()) != path) {
        m_handler->stopAccess(resolution.url);
        return false;
    }
    // A renewed bookmark goes into working, which makes it differ from m_bookmarks, so restore()
    // rewrites the file.
    if (resolution.isStale) {
        try {
            working[path] = m_handler->makeBookmark(resolution.url);
        } catch (const MaroviError &) {
            m_handler->stopAccess(resolution.url);
            return false;
        }
    }
    m_active[path] = resolution.url;
    m_unresolvedPaths.remove(path);
    return true;
}

std::optional<QString> FolderAccessManager::repairStorage()
{
    if (!m_loadError)
        return std::nullopt;
    // A file that could not be read cannot be copied aside, so only a decoding error is repaired.
    if (!m_loadError->isDecodingError())
        throw *m_loadError;

    // A fresh UUID keeps repeated repairs from overwriting an earlier copy.
    const QString copy = m_storeURL + QStringLiteral(".corrupt-")
                       + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    QFile damaged(m_storeURL);
    if (!damaged.copy(copy)) {
        throw ExtractionError(QStringLiteral("The damaged folder permission file could not be copied to %1: %2.")
                                  .arg(copy, damaged.errorString()));
    }
    // The copy holds the same bookmark data as the store, so it gets the same owner-only read and
    // write permissions.
    if (!QFile::setPermissions(copy, ownerOnly))
        throw ExtractionError(QStringLiteral("The permissions of %1 could not be set.").arg(copy));
    // The empty file is written before any state is cleared. If this throws, the load error stays
    // and the repair can be tried again.
    save({});

    // Active folders are marked unresolved before releaseAll() empties m_active.
    for (const auto &[path, url] : m_active)
        m_unresolvedPaths.insert(path);
    releaseAll();
    m_bookmarks.clear();
    m_loadError.reset();
    return copy;
}

void FolderAccessManager::releaseAll()
{
    for (const auto &[path, url] : m_active)
        m_handler->stopAccess(url);
    m_active.clear();
}

void FolderAccessManager::save(const std::map<QString, QByteArray> &bookmarks) const
{
    PrivateDirectory::create(QFileInfo(m_storeURL).path());
    const QByteArray bytes = BookmarkPropertyList::encode(bookmarks);
    // The file is created owner-only: it never exists with wider permissions, even briefly.
    writeFileAtomically(m_storeURL, bytes, S_IRUSR | S_IWUSR);
}
