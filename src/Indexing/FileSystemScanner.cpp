/*
 * Finds the indexable documents under a root by walking it with fts, and judges single paths by
 * the same rules when they change. Walk carries one traversal: each entry from fts_read goes to
 * visit(), which drops hidden names and names that are not UTF-8, records unreadable entries,
 * prunes excluded folders and packages, and turns regular files and packages with a supported
 * extension into DiscoveredFile through describe(). makeDiscoveredFile() applies describe() to a
 * single lstat() result, and shouldIndex() checks a URL against the excluded places, the root and
 * the package rule, one path component at a time. Volume and inode numbers become text through
 * encodeResourceIdentifier().
 */
#include "Indexing/FileSystemScanner.h"

#include "Model/IndexRoot.h"
#include "Model/PathCanonicalizer.h"
#include "Model/PosixError.h"
#include "Support/CancellationError.h"
#include "Support/CancellationToken.h"
#include "Support/FileFingerprint.h"
#include "Support/PipelinePhaseTimes.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fts.h>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace {

// The last component, trailing separators ignored: "Report.pages" for "/a/Report.pages/".
QString lastComponent(const QString &path)
{
    // Stops at 1, so "/" keeps its separator and gives an empty name; end is 0 only for an empty
    // path.
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == u'/')
        --end;
    if (end == 0)
        return {};
    const qsizetype start = path.lastIndexOf(u'/', end - 1) + 1;
    return path.mid(start, end - start);
}

// What follows the last ".", lower-cased; nothing when the name has no "." but a leading one.
QString lowerExtension(QStringView name)
{
    // dot > 0 rules out a leading dot: ".profile" has no extension, and "a.tar.GZ" gives "gz".
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.mid(dot + 1).toString().toLower() : QString();
}

bool isPackage(const struct stat &status, const QString &name)
{
    // Only a folder is a package; a regular file named "x.pages" is an ordinary file.
    return S_ISDIR(status.st_mode) && FileSystemScanner::isPackageName(name);
}

std::optional<QString> volumeIdentifier(const char *path)
{
    // ext4 and btrfs derive f_fsid from the file system's UUID, so it survives reboots
    // and remounts there; all zeros means the file system gives none.
    struct statfs volume {};
    if (::statfs(path, &volume) != 0)
        return std::nullopt;
    const QByteArrayView bytes(reinterpret_cast<const char *>(&volume.f_fsid), sizeof volume.f_fsid);
    if (std::ranges::all_of(bytes, [](char byte) { return byte == 0; }))
        return std::nullopt;
    // The raw bytes of f_fsid become hexadecimal text.
    return FileSystemScanner::encodeResourceIdentifier(bytes);
}

// Asks the file system for its identifier once per device rather than once per file.
class VolumeIdentifiers {
public:
    std::optional<QString> identifier(const char *path, dev_t device)
    {
        // Caches for the last device only: statfs runs again whenever st_dev changes, including on
        // a return to a device seen earlier.
        if (!m_device || *m_device != device) {
            m_identifier = volumeIdentifier(path);
            m_device = device;
        }
        return m_identifier;
    }

private:
    std::optional<dev_t> m_device;
    std::optional<QString> m_identifier;
};

// The file an entry becomes, its URL left for the caller; absent when it is not indexed.
std::optional<DiscoveredFile> describe(const QSet<QString> &supportedExtensions, const QString &path,
                                       const QString &name, const char *nativePath, const struct stat &status,
                                       const IndexRoot &root, VolumeIdentifiers &volumes)
{
    // Entries come from lstat(), so a symbolic link is neither a folder nor a regular file and is
    // never described.
    const bool package = isPackage(status, name);
    if (!package && !S_ISREG(status.st_mode))
        return std::nullopt;
    const QString extension = lowerExtension(name);
    // The lookup uses the lower-cased extension, so "REPORT.PDF" matches "pdf"; fileType is the
    // upper-cased form, "PDF".
    if (!supportedExtensions.contains(extension))
        return std::nullopt;

    DiscoveredFile file;
    file.rootPath = root.path;
    file.fileName = name;
    file.fileType = extension.toUpper();
    if (package) {
        // A package's size and date come from packageMetadata over its path, not from the folder's
        // own stat.
        const FileFingerprint::PackageMetadata metadata = FileFingerprint::packageMetadata(path);
        file.size = metadata.size;
        file.modifiedAt = metadata.modifiedAt;
    } else {
        file.size = qint64(status.st_size);
        // Nanoseconds are folded into fractional seconds since 1970: tv_sec 1000 and tv_nsec
        // 500000000 give 1000.5.
        file.modifiedAt = double(status.st_mtim.tv_sec) + double(status.st_mtim.tv_nsec) / 1e9;
    }
    file.volumeIdentifier = volumes.identifier(nativePath, status.st_dev);
    // The inode number becomes decimal text through the qint64 overload.
    file.fileIdentifier = FileSystemScanner::encodeResourceIdentifier(qint64(status.st_ino));
    return file;
}

QString pathOf(const FTSENT *entry)
{
    // fts_path is the full path from the starting folder, and fts_pathlen its length in bytes.
    return QString::fromUtf8(entry->fts_path, entry->fts_pathlen);
}

int byName(const FTSENT **left, const FTSENT **right)
{
    // Siblings are sorted by their raw name bytes, so the walk, and with it result.files, has a
    // fixed order whatever the order of the folder's entries.
    return std::strcmp((*left)->fts_name, (*right)->fts_name);
}

struct TreeCloser {
    // unique_ptr never calls the deleter for a null tree, so fts_close only ever sees an opened
    // one.
    void operator()(FTS *tree) const { ::fts_close(tree); }
};

} // namespace

class FileSystemScanner::Walk {
public:
    // The places left out are fixed once per walk from the root's mode, and the cancellation token
    // is the one current on the constructing thread.
    Walk(const FileSystemScanner &scanner, const IndexRoot &root, QString startingPath)
        : m_scanner(scanner)
        , m_root(root)
        , m_startingPath(std::move(startingPath))
        , m_places(scanner.m_exclusions.placesLeftOut(root.mode))
        , m_cancellation(CancellationToken::current())
    {
    }

    FileDiscoveryResult run()
    {
        // start must outlive fts_open, and paths ends with the null entry fts_open needs.
        QByteArray start = QFile::encodeName(m_startingPath);
        char *const paths[] {start.data(), nullptr};
        // FTS_PHYSICAL describes every entry by lstat(): a symbolic link is seen as a link
        // and never followed, and nothing but folders is ever opened. FTS_COMFOLLOW
        // excepts the starting folder alone, so a root reached through a link is walked.
        // FTS_NOCHDIR leaves the current folder, which every thread shares, alone.
        const std::unique_ptr<FTS, TreeCloser> tree(
            m_startingPath.isEmpty()
                ? nullptr
                : ::fts_open(paths, FTS_PHYSICAL | FTS_NOCHDIR | FTS_COMFOLLOW, byName));
        // An empty starting path, which toLocalFile() gives for a URL that is not local, or a
        // failed fts_open, yields no files and no unreadable path, only encounteredErrors.
        if (!tree) {
            m_result.encounteredErrors = true;
            return m_result;
        }
        m_tree = tree.get();
        for (;;) {
            // Cleared so that a null entry with errno still 0 marks a normal end, and a non-zero
            // one a broken walk.
            errno = 0;
            FTSENT *entry = ::fts_read(m_tree);
            if (!entry) {
                // The walk broke off: keep what it did not reach.
                if (errno != 0)
                    stopIncomplete();
                break;
            }
            // FTS_DP is a folder's second visit, after its contents; skipping it handles each
            // folder once.
            if (entry->fts_info == FTS_DP)
                continue;
            // Cancellation is checked once per entry; either way out names the starting folder as
            // unreadable, so the caller keeps the documents it did not reach.
            if (m_cancellation.isCancelled() || !visit(entry)) {
                stopIncomplete();
                break;
            }
        }
        return m_result;
    }

private:
    // False when the walk must stop: cancellation noticed while measuring a package.
    bool visit(FTSENT *entry)
    {
        // The starting folder skips the name checks and returns before describe(): it is walked
        // even when hidden or named like an excluded folder, and never becomes a document itself.
        const bool isStart = entry->fts_level == FTS_ROOTLEVEL;
        std::optional<QString> name;
        if (!isStart) {
            name = indexableName(entry);
            if (!name)
                return true;
        }
        switch (entry->fts_info) {
        case FTS_DNR:
        case FTS_ERR:
        case FTS_NS:
            // A folder that cannot be read, or an entry that cannot be stat'ed, keeps the
            // documents under its path and is reported to the handler.
            recordUnreadable(pathOf(entry), PosixError::fromErrno(entry->fts_errno));
            return true;
        case FTS_DC:
            // A folder inside itself (a bind mount): its contents are walked once already.
            return true;
        default:
            break;
        }
        if (isStart)
            return true;

        const QString path = pathOf(entry);
        if (isExcluded(path, *name, m_places)) {
            ::fts_set(m_tree, entry, FTS_SKIP);
            return true;
        }
        // The package's contents are pruned, yet the package itself is still described below as
        // one document.
        if (isPackage(*entry->fts_statp, *name))
            ::fts_set(m_tree, entry, FTS_SKIP);
        try {
            std::optional<DiscoveredFile> file = describe(m_scanner.m_supportedExtensions, path, *name,
                                                          entry->fts_accpath, *entry->fts_statp, m_root, m_volumes);
            if (file) {
                file->url = QUrl::fromLocalFile(path);
                m_result.files.append(std::move(*file));
            }
        } catch (const CancellationError &) {
            return false;
        } catch (const MaroviError &error) {
            recordUnreadable(path, error);
        }
        return true;
    }

    // The entry's name, or nothing when the entry and what lies below it are left out:
    // hidden, or not valid UTF-8.
    std::optional<QString> indexableName(FTSENT *entry)
    {
        // A hidden folder is pruned with everything below it.
        if (entry->fts_name[0] == '.') {
            ::fts_set(m_tree, entry, FTS_SKIP);
            return std::nullopt;
        }
        // Stateless: a sequence cut short at the end of the name is an error, not a
        // beginning kept for more input. An initial byte-order mark is part of the name.
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        QString name = decoder.decode(QByteArrayView(entry->fts_name, entry->fts_namelen));
        // An undecodable name is skipped, along with whatever lies below it, and noted once for
        // its folder.
        if (decoder.hasError()) {
            ::fts_set(m_tree, entry, FTS_SKIP);
            noteUndecodableName(entry->fts_parent);
            return std::nullopt;
        }
        return name;
    }

    // One line per folder, however many of its names are affected.
    void noteUndecodableName(FTSENT *folder)
    {
        // fts_number starts at 0 and fts leaves it alone; this uses it on the parent folder as a
        // flag that its line was logged.
        if (folder->fts_number != 0)
            return;
        folder->fts_number = 1;
        if (m_scanner.m_log)
            m_scanner.m_log(QStringLiteral("Skipped items in %1 whose names are not valid UTF-8").arg(pathOf(folder)));
    }

    void recordUnreadable(const QString &path, const MaroviError &error)
    {
        // Every unreadable path is listed in the result and also passed to the error handler as a
        // file URL.
        m_result.encounteredErrors = true;
        m_result.unreadablePaths.append(path);
        if (m_scanner.m_onEnumerationError)
            m_scanner.m_onEnumerationError(QUrl::fromLocalFile(path), error);
    }

    // Naming the starting folder keeps every document below it.
    void stopIncomplete()
    {
        m_result.encounteredErrors = true;
        // Appended after any unreadable paths already found; the starting folder covers everything
        // below it.
        m_result.unreadablePaths.append(m_startingPath);
    }

    const FileSystemScanner &m_scanner;
    const IndexRoot &m_root;
    const QString m_startingPath;
    const QStringList m_places;
    const CancellationToken m_cancellation;
    FTS *m_tree = nullptr;
    VolumeIdentifiers m_volumes;
    FileDiscoveryResult m_result;
};

// Checked against the name of every entry through isExcludedName, so a file named "build" is left
// out as well as a folder.
const QSet<QString> &FileSystemScanner::excludedDirectoryNames()
{
    static const QSet<QString> names {
        QStringLiteral("node_modules"), QStringLiteral(".git"),        QStringLiteral(".svn"),
        QStringLiteral(".hg"),          QStringLiteral("build"),       QStringLiteral("DerivedData"),
        QStringLiteral(".build"),       QStringLiteral("Pods"),        QStringLiteral("Carthage"),
        QStringLiteral(".swiftpm"),     QStringLiteral("__pycache__"), QStringLiteral(".tox"),
        QStringLiteral(".venv"),        QStringLiteral("venv"),        QStringLiteral("vendor"),
        QStringLiteral("dist"),         QStringLiteral(".next"),       QStringLiteral(".nuxt"),
    };
    return names;
}

const QSet<QString> &FileSystemScanner::packageExtensions()
{
    // Folders with these extensions are taken as single documents rather than walked.
    static const QSet<QString> extensions {
        QStringLiteral("rtfd"),
        QStringLiteral("pages"),
        QStringLiteral("numbers"),
        QStringLiteral("key"),
    };
    return extensions;
}

bool FileSystemScanner::isExcludedName(QStringView name)
{
    // The set lookup is exact and case-sensitive: "Build" is not excluded, although ".Build" is,
    // through its leading dot.
    return name.startsWith(u'.') || excludedDirectoryNames().contains(name.toString());
}

bool FileSystemScanner::isPackageName(QStringView name)
{
    // lowerExtension ignores case, so "Report.PAGES" is a package name.
    return packageExtensions().contains(lowerExtension(name));
}

FileSystemScanner::FileSystemScanner(QSet<QString> supportedExtensions, EnumerationErrorHandler onEnumerationError,
                                     LogHandler log, ScanExclusions exclusions)
    : m_supportedExtensions(std::move(supportedExtensions))
    , m_onEnumerationError(std::move(onEnumerationError))
    , m_log(std::move(log))
    , m_exclusions(std::move(exclusions))
{
}

FileDiscoveryResult FileSystemScanner::discoverFiles(const IndexRoot &root, const QUrl &startingAt) const
{
    // Measures the walk phase for as long as this scope lasts.
    const PipelinePhaseTimes::Scope timing(PipelinePhaseTimes::Phase::walk);
    // The walk may start below the root; every file found still carries the root's path.
    return Walk(*this, root, startingAt.toLocalFile()).run();
}

std::optional<DiscoveredFile> FileSystemScanner::makeDiscoveredFile(const QUrl &url, const IndexRoot &root) const
{
    const QString path = url.toLocalFile();
    const QByteArray nativePath = QFile::encodeName(path);
    // lstat(), as in the walk: a symbolic link is described as a link and so is not indexed; a
    // missing path throws.
    struct stat status {};
    if (::lstat(nativePath.constData(), &status) != 0)
        throw PosixError::fromErrno(errno);
    VolumeIdentifiers volumes;
    // Only describe()'s rules apply here; hidden names and excluded places are for shouldIndex()
    // to judge. lastComponent copes with a trailing separator.
    std::optional<DiscoveredFile> file =
        describe(m_supportedExtensions, path, lastComponent(path), nativePath.constData(), status, root, volumes);
    if (file)
        file->url = url;
    return file;
}

bool FileSystemScanner::shouldIndex(const QUrl &url, const IndexRoot &root) const
{
    if (!url.isLocalFile())
        return false;
    const QString path = PathCanonicalizer::standardized(url.toLocalFile());
    const auto contains = [&](const QString &prefix) { return ScanExclusions::contains(prefix, path); };
    // Excluded places are checked first, so they win even inside the root.
    if (std::ranges::any_of(m_exclusions.placesLeftOut(root.mode), contains))
        return false;
    const QString rootPath = PathCanonicalizer::standardized(root.path);
    if (!contains(rootPath))
        return false;

    // For root "/r" and path "/r/a/Doc.pages/x.txt" this gives "a", "Doc.pages" and "x.txt";
    // "Doc.pages" is a package with more after it, so the answer is false.
    const QStringList below = path.mid(rootPath.size()).split(u'/', Qt::SkipEmptyParts);
    QString built = rootPath;
    for (qsizetype index = 0; index < below.size(); ++index) {
        const QString &name = below.at(index);
        if (isExcludedName(name))
            return false;
        if (!built.endsWith(u'/'))
            built += u'/';
        built += name;
        struct stat status {};
        // A component that cannot be stat'ed, a deleted one for instance, is taken as an ordinary
        // folder, so the check goes on by name alone.
        if (::lstat(QFile::encodeName(built).constData(), &status) != 0 || !isPackage(status, name))
            continue;
        // A path inside a package is never indexed apart from it; the package itself is indexed
        // only when its extension is supported.
        if (index + 1 < below.size())
            return false;
        return m_supportedExtensions.contains(lowerExtension(name));
    }
    // The root itself, with no components, and every path that passes each check are indexed.
    return true;
}

QString FileSystemScanner::encodeResourceIdentifier(qint64 number)
{
    return QString::number(number);
}

QString FileSystemScanner::encodeResourceIdentifier(QByteArrayView bytes)
{
    // Lowercase hexadecimal, two digits per byte: bytes 0x1f and 0xA0 give "1fa0".
    return QString::fromLatin1(bytes.toByteArray().toHex());
}

bool FileSystemScanner::isExcluded(const QString &path, const QString &name, const QStringList &places)
{
    // The name rule applies to every entry, and each excluded place is matched as a prefix of the
    // whole path.
    return isExcludedName(name)
        || std::ranges::any_of(places, [&](const QString &prefix) { return ScanExclusions::contains(prefix, path); });
}
