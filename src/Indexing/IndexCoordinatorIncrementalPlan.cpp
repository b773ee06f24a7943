/*
 * Turns one root's changed paths into file, folder and deletion targets, and decides what a
 * deletion target really is. incrementalPlan stats each path, collapses nested folders and drops
 * files that a folder target covers, and returns sorted lists. isConfirmedMissing treats a path as
 * gone only when it is absent and its nearest existing ancestor is a readable directory;
 * classifyDeletionTarget relies on that test.
 */
#include "Indexing/IndexCoordinator.h"

#include "Extractors/ExtractionRegistry.h"
#include "Model/PathCanonicalizer.h"
#include "Support/CancellationError.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

namespace {

// "/" holds any absolute path. Otherwise a slash is appended when missing, so /a holds /a/b but
// not /ab.
bool isAtOrUnder(const QString &path, const QString &folder)
{
    if (folder == u"/")
        return path.startsWith(u'/');
    if (path == folder)
        return true;
    return folder.endsWith(u'/') ? path.startsWith(folder) : path.startsWith(folder + u'/');
}

// Excludes the folder itself; "/" strictly holds every absolute path except "/".
bool isStrictlyUnder(const QString &path, const QString &folder)
{
    if (folder.endsWith(u'/'))
        return path != folder && path.startsWith(folder);
    return path.startsWith(folder + u'/');
}

QStringList sorted(QStringList paths)
{
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace

IncrementalScanPlan IndexCoordinator::incrementalPlan(const IndexRoot &root, const QStringList &changedPaths,
                                                      std::optional<quint64> latestEventID,
                                                      const ExtractionRegistry &registry,
                                                      const FileSystemScanner &scanner)
{
    QSet<QString> folders;
    QStringList files;
    QSet<QString> deletions;
    for (const QString &changed : changedPaths) {
        const QString path = PathCanonicalizer::canonicalize(changed);
        if (!isAtOrUnder(path, root.path))
            continue;
        // Editors' swap and lock files, and whatever lies in excluded folders, never had
        // an entry: the walk does not see them either.
        if (!scanner.shouldIndex(QUrl::fromLocalFile(path), root))
            continue;
        struct stat status {};
        // stat follows links, so a link is sorted by its target. An existing file whose extension
        // has no extractor becomes a deletion target.
        if (::stat(QFile::encodeName(path).constData(), &status) == 0) {
            if (S_ISDIR(status.st_mode))
                folders.insert(path);
            else if (registry.extractorsByExtension().contains(QFileInfo(path).suffix().toLower()))
                files.append(path);
            else
                deletions.insert(path);
        } else if (isConfirmedMissing(path)) {
            deletions.insert(path);
        }
    }

    const QSet<QString> targets = minimizedDirectoryTargets(folders, root.path);
    IncrementalScanPlan plan;
    for (const QString &file : std::as_const(files)) {
        const bool covered = std::any_of(targets.begin(), targets.end(), [&](const QString &folder) {
            return file == folder || isStrictlyUnder(file, folder);
        });
        // A file at or under a folder target is left to that folder's walk.
        if (!covered && !plan.filePaths.contains(file))
            plan.filePaths.append(file);
    }
    plan.filePaths = sorted(plan.filePaths);
    plan.directoryPaths = sorted(targets.values());
    // Paths that are also folder targets are removed from the deletions.
    plan.deletedPaths = sorted((deletions - targets).values());
    plan.latestEventID = latestEventID;
    return plan;
}

// Sorting by length and then by text puts each parent before its children, so one pass keeps only
// folders not under a kept one: {/r/a/b, /r/a, /r/c} gives {/r/a, /r/c}. If the root itself is
// kept, it alone is returned.
QSet<QString> IndexCoordinator::minimizedDirectoryTargets(const QSet<QString> &folders, const QString &rootPath)
{
    QStringList ordered = folders.values();
    std::sort(ordered.begin(), ordered.end(), [](const QString &a, const QString &b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    QStringList kept;
    for (const QString &folder : std::as_const(ordered)) {
        const bool covered = std::any_of(kept.cbegin(), kept.cend(), [&](const QString &outer) {
            return folder == outer || isStrictlyUnder(folder, outer);
        });
        if (!covered)
            kept.append(folder);
    }
    if (kept.contains(rootPath))
        return {rootPath};
    return QSet<QString>(kept.cbegin(), kept.cend());
}

// Checks in order. An unreadable root makes the target unavailable, a confirmed-missing path is
// missing, and any other lstat failure is unavailable. A directory is present, and so is a file
// the scanner would index and can read. A read error makes it unavailable, and anything else is
// notIndexed.
IndexCoordinator::DeletionTarget IndexCoordinator::classifyDeletionTarget(const IndexRoot &root, const QString &path,
                                                                         const FileSystemScanner &scanner)
{
    if (!isReadableDirectory(root.path))
        return DeletionTarget::unavailable;
    if (isConfirmedMissing(path))
        return DeletionTarget::missing;
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return DeletionTarget::unavailable;
    if (S_ISDIR(status.st_mode))
        return DeletionTarget::present;
    const QUrl url = QUrl::fromLocalFile(path);
    try {
        if (scanner.shouldIndex(url, root) && scanner.makeDiscoveredFile(url, root))
            return DeletionTarget::present;
    } catch (const CancellationError &) {
        throw;
    } catch (const std::exception &) {
        return DeletionTarget::unavailable;
    }
    return DeletionTarget::notIndexed;
}

// Requires ENOENT for the path, then climbs to the nearest existing ancestor, giving false on any
// other error. For /v/x/y with /v/x absent, the answer depends on whether /v is a readable
// directory.
bool IndexCoordinator::isConfirmedMissing(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) == 0 || errno != ENOENT)
        return false;
    QString ancestor = path;
    while (ancestor != u"/") {
        const qsizetype slash = ancestor.lastIndexOf(u'/');
        // With no slash, or only the leading one, the parent is "/", which ends the loop.
        ancestor = slash <= 0 ? QStringLiteral("/") : ancestor.left(slash);
        if (::lstat(QFile::encodeName(ancestor).constData(), &status) == 0)
            break;
        if (errno != ENOENT)
            return false;
    }
    return isReadableDirectory(ancestor);
}
