/*
 * File steps done with POSIX calls on paths encoded by QFile::encodeName, using lstat so that
 * links are never followed.
 */
#include "App/Preview/PreviewCacheFiles.h"

#include "Extractors/FileContents.h"
#include "Model/PosixError.h"
#include "Support/FileTreeRemoval.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QFile>

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PreviewCacheFiles {

void makeFolders(const QString &folder)
{
    // Cleaning makes "a/b/" and "a/b" equal; recursion stops where a path is its own parent, as
    // "/" is.
    const QString clean = QDir::cleanPath(folder);
    if (isFolder(clean))
        return;
    const QString parent = QFileInfo(clean).path();
    if (parent != clean)
        makeFolders(parent);
    // EEXIST is accepted when another creator made the folder first; the check after it rejects a
    // file or link of that name with ENOTDIR.
    if (::mkdir(QFile::encodeName(clean).constData(), 0700) != 0 && errno != EEXIST)
        throw PosixError::fromErrno(errno);
    if (!isFolder(clean))
        throw PosixError::fromErrno(ENOTDIR);
}

WorkFolder::WorkFolder(const QString &parent)
{
    // mkdtemp replaces the six X's with a unique suffix and creates the folder with mode 0700.
    QByteArray pattern = QFile::encodeName(QDir(parent).filePath(QStringLiteral(".convert-XXXXXX")));
    if (::mkdtemp(pattern.data()) == nullptr)
        throw PosixError::fromErrno(errno);
    m_path = QFile::decodeName(pattern);
}

WorkFolder::~WorkFolder()
{
    // Failures are swallowed because a destructor must not throw.
    try {
        removeFileTree(m_path);
    } catch (const PosixError &) {
    }
}

void removeAbandonedWorkFolders(const QString &parent)
{
    const QDir folder(parent);
    const QStringList names
        = folder.entryList({QStringLiteral(".convert-*")}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    // Folders modified within the last hour (3600 seconds) are kept.
    const time_t cutoff = ::time(nullptr) - 3600;
    for (const QString &name : names) {
        const QString path = folder.filePath(name);
        struct stat status {};
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISDIR(status.st_mode)
            || status.st_mtim.tv_sec >= cutoff)
            continue;
        try {
            removeFileTree(path);
        } catch (const PosixError &) {
        }
    }
}

bool isRegularFile(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

bool isFolder(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

QByteArray readAtMost(const QString &path, qsizetype limit)
{
    // Reading one byte past limit tells an overlong file: with limit 100, a 101-byte result means
    // the file is longer than allowed.
    return FileContents::readPrefix(path, limit + 1);
}

// A null times argument means now for both times; the result is ignored.
void touch(const QString &path)
{
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, AT_SYMLINK_NOFOLLOW);
}

} // namespace PreviewCacheFiles
