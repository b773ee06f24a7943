/*
 * Makes bookmarks as JSON records of a folder's canonical path, device and inode, and resolves
 * them by calling stat on that path again. startAccess only checks that the folder exists and can
 * be read and entered, so stopAccess has nothing to undo.
 */
#include "Indexing/FolderIdentityBookmarks.h"

#include "Model/JsonCoding.h"
#include "Model/PathCanonicalizer.h"
#include "Model/PosixError.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The status of the folder at path, symbolic links followed.
struct stat folderStatus(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        throw PosixError::fromErrno(errno);
    // A path that exists but is not a folder is reported as ENOTDIR, so callers always receive a
    // PosixError.
    if (!S_ISDIR(status.st_mode))
        throw PosixError::fromErrno(ENOTDIR);
    return status;
}

}

QByteArray FolderIdentityBookmarks::makeBookmark(const QUrl &folder)
{
    // The path is canonicalized first, so the stored path matches the keys FolderAccessManager
    // compares it with.
    const QString path = PathCanonicalizer::canonicalize(folder.toLocalFile());
    const struct stat status = folderStatus(path);
    const nlohmann::json bookmark = {
        {"path", JsonCoding::utf8(path)},
        {"device", quint64(status.st_dev)},
        {"inode", quint64(status.st_ino)},
    };
    return QByteArray::fromStdString(bookmark.dump());
}

FolderBookmarkHandling::Resolution FolderIdentityBookmarks::resolveBookmark(const QByteArray &bookmark)
{
    const QString recordName = QStringLiteral("a folder bookmark");
    const nlohmann::json object = JsonCoding::parse(bookmark.toStdString(), recordName);
    const JsonCoding::ObjectReader reader(object, recordName);
    const QString path = reader.string("path");
    const quint64 device = reader.uint64("device");
    const quint64 inode = reader.uint64("inode");

    // A folder with another device or inode at the same path still resolves, but as stale. For
    // example, recorded inode 500 and current inode 742 give isStale true, and restoreFolder()
    // then makes a new bookmark.
    const struct stat status = folderStatus(path);
    return {
        .url = QUrl::fromLocalFile(path),
        .isStale = quint64(status.st_dev) != device || quint64(status.st_ino) != inode,
    };
}

bool FolderIdentityBookmarks::startAccess(const QUrl &folder)
{
    const QByteArray path = QFile::encodeName(folder.toLocalFile());
    struct stat status {};
    // Read and execute permission are both needed, so that the folder can be listed and entered.
    return ::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode)
        && ::access(path.constData(), R_OK | X_OK) == 0;
}

void FolderIdentityBookmarks::stopAccess(const QUrl &)
{
}
