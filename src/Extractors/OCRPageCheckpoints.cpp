/*
 * Maps each source file and revision to a checkpoint folder under a root, and saves, reads,
 * removes and prunes per-page text files in it. Folder names are SHA-256 digests of the cleaned
 * source path and of the revision's JSON, so make only has to read the revision. Saving takes the
 * root's OCRCheckpointLock and checks the source's revision again under it, so a page goes only
 * into the folder of the revision the file still has. Pruning repeats that check before each
 * deletion. Existence and link checks use lstat, so none of them follows a link.
 */
#include "Extractors/OCRPageCheckpoints.h"

#include "Extractors/OCRCheckpointLock.h"
#include "Extractors/PrivateDirectory.h"
#include "Model/AppPaths.h"
#include "Model/ExtractionError.h"
#include "Model/PosixError.h"
#include "Support/CancellationToken.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>

#include <nlohmann/json.hpp>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace OCRPageCheckpoints {
namespace {

const QString accurateSuffix = QStringLiteral("-accurate-v1");
const QString fastSuffix = QStringLiteral("-fast-v1");

// Qt's own digest: every worker names its checkpoint folder, and loading OpenSSL for
// two short texts would cost it more than the rest of a small file's extraction.
QString hash(const QByteArray &bytes)
{
    // toHex yields 64 lower-case hex digits, the form revisionFolderPattern matches.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString pageFilePath(const OCRPageCheckpoint &checkpoint, qint64 page)
{
    // Page 0 of a checkpoint is "<directory>/0.txt".
    return checkpoint.directory.toLocalFile() + u'/' + QString::number(page) + QStringLiteral(".txt");
}

struct EntryKind {
    bool exists = false;
    bool isDirectory = false;
    bool isSymbolicLink = false;
};

// The entry itself, never what a link points to.
EntryKind entryKind(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        // A missing entry is a normal answer with every field false; any other lstat failure
        // throws.
        if (errno == ENOENT)
            return {};
        throw PosixError::fromErrno(errno);
    }
    return {true, S_ISDIR(status.st_mode), S_ISLNK(status.st_mode)};
}

QStringList listing(const QString &folder)
{
    QDir directory(folder);
    if (!directory.exists())
        throw PosixError::fromErrno(ENOENT);
    // Hidden and system entries are listed too, so a folder holding only such files counts as not
    // empty.
    return directory.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Only the folder's own entries are deleted: links inside are removed, never followed.
void removeTree(const QString &path)
{
    if (!QDir(path).removeRecursively())
        throw ExtractionError(QStringLiteral("Saved OCR pages could not be deleted from %1.").arg(path));
}

void removeEmptyFolder(const QString &path)
{
    // rmdir removes only an empty folder; if anything has appeared in it, the error is thrown.
    if (::rmdir(QFile::encodeName(path).constData()) != 0)
        throw PosixError::fromErrno(errno);
}

std::optional<OCRFileRevision> readableRevision(const QString &source)
{
    try {
        return OCRFileRevision::read(source);
    } catch (const PosixError &) {
        return std::nullopt;
    }
}

bool isSymbolicLinkOrUnknown(const QString &path)
{
    try {
        return entryKind(path).isSymbolicLink;
    } catch (const PosixError &) {
        return false;
    }
}

qint64 pruneSource(const QString &source, const QString &sourceFolder, const OnlineOnlyTest &isOnlineOnly)
{
    // Matches folder names of either level for any revision; entries with other names in the
    // source folder are left alone.
    static const QRegularExpression revisionFolderPattern(QStringLiteral("^[0-9a-f]{64}-(accurate|fast)-v1$"));
    const CancellationToken token = CancellationToken::current();
    // An online-only source is left alone without reading its revision.
    if (isOnlineOnly(source))
        return 0;
    const std::optional<OCRFileRevision> current = readableRevision(source);
    if (!current || isSymbolicLinkOrUnknown(sourceFolder))
        return 0;
    // For example, "<hash>-accurate-v1" loses its 12-character suffix and gains "-", so names
    // starting with "<hash>-" (both levels of the current revision) are spared.
    const QString currentPrefix = revisionFolderName(*current, true).chopped(accurateSuffix.size()) + u'-';

    // The lock belongs to the root, which is the source folder's parent.
    const OCRCheckpointLock lock(QFileInfo(sourceFolder).path());
    // Checked again under the lock, because another holder may have removed the folder since the
    // caller saw it.
    if (!entryKind(sourceFolder).exists)
        return 0;
    qint64 deleted = 0;
    for (const QString &name : listing(sourceFolder)) {
        token.throwIfCancelled();
        if (name.startsWith(currentPrefix) || !revisionFolderPattern.match(name).hasMatch())
            continue;
        // The file may have changed since its revision was read: its newest folder must
        // not be taken for an obsolete one.
        if (isOnlineOnly(source) || readableRevision(source) != current)
            break;
        const QString candidate = sourceFolder + u'/' + name;
        const EntryKind kind = entryKind(candidate);
        // Only real directories are deleted; a file or link with a matching name stays.
        if (!kind.isDirectory || kind.isSymbolicLink)
            continue;
        removeTree(candidate);
        ++deleted;
    }
    // Also runs after a break; the source folder goes only when nothing at all is left in it.
    if (listing(sourceFolder).isEmpty())
        removeEmptyFolder(sourceFolder);
    return deleted;
}

}

QString standardRoot()
{
    return QDir(AppPaths::dataDirectory()).filePath(QStringLiteral("OCRCheckpoints"));
}

QString sourceFolderName(const QString &sourcePath)
{
    // "/a/./b/../c.pdf" and "/a/c.pdf" clean to the same path, so both share one folder.
    return hash(QDir::cleanPath(sourcePath).toUtf8());
}

QString revisionFolderName(const OCRFileRevision &revision, bool accurate)
{
    // nlohmann's objects keep their keys sorted, and dump() without an indent writes one
    // line without spaces: exactly the form the folder names were defined over.
    const nlohmann::json json = revision;
    return hash(QByteArray::fromStdString(json.dump())) + (accurate ? accurateSuffix : fastSuffix);
}

OCRPageCheckpoint make(const QString &sourcePath, const QString &root, bool accurate)
{
    const OCRFileRevision revision = OCRFileRevision::read(sourcePath);
    // Joins root, source folder and revision folder into the three-level layout that save, remove
    // and pruning rely on.
    const QString directory = root + u'/' + sourceFolderName(sourcePath) + u'/' + revisionFolderName(revision, accurate);
    return {.directory = QUrl::fromLocalFile(QDir::cleanPath(directory)), .revision = revision};
}

std::optional<QString> text(const OCRPageCheckpoint &checkpoint, qint64 page)
{
    QFile file(pageFilePath(checkpoint, page));
    // A missing file means the page was never saved, but a file that exists and cannot be read
    // throws. Messages count pages from 1, so page 0 is reported as page 1.
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw ExtractionError(QStringLiteral("Saved OCR text of page %1 could not be read.").arg(page + 1));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw ExtractionError(QStringLiteral("Saved OCR text of page %1 could not be read.").arg(page + 1));
    QStringDecoder decoder(QStringConverter::Utf8);
    QString decoded = decoder(bytes);
    // Decoding is strict: invalid UTF-8 throws instead of returning replacement characters.
    if (decoder.hasError())
        throw ExtractionError(QStringLiteral("Saved OCR text of page %1 is not valid UTF-8.").arg(page + 1));
    return decoded;
}

void save(const OCRPageCheckpoint &checkpoint, const QString &text, qint64 page, const QString &sourcePath)
{
    const QString directory = checkpoint.directory.toLocalFile();
    const QString sourceFolder = QFileInfo(directory).path();
    // The directory is root/source/revision, so the lock goes on its grandparent, the root.
    const OCRCheckpointLock lock(QFileInfo(sourceFolder).path());
    CancellationToken::current().throwIfCancelled();
    // Compared under the lock, so a file changed since make never receives a page in the old
    // revision's folder; the pages saved earlier stay.
    if (OCRFileRevision::read(sourcePath) != checkpoint.revision)
        throw ExtractionError(QStringLiteral("File changed during OCR; its saved text was retained for retry."));
    // The folder is created only here, so make and text never create folders.
    PrivateDirectory::create(directory);
    QSaveFile file(pageFilePath(checkpoint, page));
    const QByteArray bytes = text.toUtf8();
    // QSaveFile writes to a temporary file and renames it on commit, so a failed or short write
    // leaves the previous page file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ExtractionError(QStringLiteral("OCR text of page %1 could not be saved: %2")
                                  .arg(page + 1)
                                  .arg(file.errorString()));
}

void remove(const OCRPageCheckpoint &checkpoint)
{
    const QString directory = checkpoint.directory.toLocalFile();
    const QString sourceFolder = QFileInfo(directory).path();
    // Checked before locking, because the lock creates the root; when there is nothing to remove,
    // no root or lock file appears.
    if (!entryKind(sourceFolder).exists)
        return;
    const OCRCheckpointLock lock(QFileInfo(sourceFolder).path());
    if (entryKind(directory).exists)
        removeTree(directory);
    const QDir folder(sourceFolder);
    // Hidden and system entries count, so a source folder that still holds another revision's
    // folder, or any other entry, stays.
    if (folder.exists() && folder.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        removeEmptyFolder(sourceFolder);
}

void clear(const QString &root)
{
    const EntryKind kind = entryKind(root);
    if (!kind.exists)
        return;
    // A link in the root's place goes alone: deleting "everything below" it would empty
    // whatever folder it points to.
    if (kind.isSymbolicLink || !kind.isDirectory) {
        if (::unlink(QFile::encodeName(root).constData()) != 0)
            throw PosixError::fromErrno(errno);
        return;
    }
    removeTree(root);
}

qint64 pruneObsoleteRevisions(const QStringList &sources, const QString &root, const OnlineOnlyTest &isOnlineOnly)
{
    const EntryKind rootKind = entryKind(root);
    // An empty source list returns 0 without touching the disk beyond the root's lstat.
    if (!rootKind.exists || rootKind.isSymbolicLink || sources.isEmpty())
        return 0;
    // One source looks its folder up directly; many list the root once instead of
    // testing the file system once per source.
    std::optional<QSet<QString>> names;
    if (sources.size() > 1) {
        const QStringList entries = listing(root);
        // A snapshot of the names: a source folder created after this listing is not pruned in
        // this call.
        names = QSet<QString>(entries.begin(), entries.end());
    }
    const CancellationToken token = CancellationToken::current();
    qint64 deleted = 0;
    for (const QString &source : sources) {
        token.throwIfCancelled();
        const QString name = sourceFolderName(source);
        const QString sourceFolder = root + u'/' + name;
        const bool present = names ? names->contains(name) : entryKind(sourceFolder).exists;
        if (present)
            deleted += pruneSource(source, sourceFolder, isOnlineOnly);
    }
    return deleted;
}

}
