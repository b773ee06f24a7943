/*
 * Prunes a preview cache folder. prune() first checks that the root is a real folder, then lists
 * the non-hidden child folders that pass the name test, with their modification dates and sizes,
 * and sorts them newest first. It then keeps each entry while the count, size and age limits
 * allow, and removes the rest with removeFileTree. Sizes come from bytes(), an nftw walk whose
 * running total, first error and cancellation sit in thread-local variables that each walk resets
 * at its start.
 */
#include "Support/PreviewCachePolicy.h"

#include "Model/PosixError.h"
#include "Support/CancellationError.h"
#include "Support/CancellationToken.h"
#include "Support/FileTreeRemoval.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>

namespace {

// One entry as measured before anything is removed: name decides preservation and breaks date
// ties, date drives the sort and the age test, and bytes counts against the size budget.
struct Entry {
    QString name;
    QString path;
    PreviewCachePolicy::Clock::time_point date;
    qint64 bytes = 0;
};

// nftw has no user pointer: the walk's total and its first failure live in this thread's
// slots for the length of one walk.
thread_local qint64 walkTotal = 0;
thread_local int walkError = 0;
thread_local bool walkCancelled = false;

// nftw's callback. Any nonzero return stops the walk and makes nftw return that value, which
// bytes() turns into a CancellationError or a PosixError. Cancellation is polled at every entry,
// so a large tree stops soon after the token is cancelled.
int measureEntry(const char *, const struct stat *status, int type, struct FTW *)
{
    if (CancellationToken::current().isCancelled()) {
        walkCancelled = true;
        return 1;
    }
    switch (type) {
    case FTW_F:
        walkTotal += status->st_size;
        return 0;
    case FTW_DNR:
    case FTW_NS:
        // Falls back to EACCES when errno is zero, so that bytes() always has a nonzero code to
        // throw.
        walkError = errno != 0 ? errno : EACCES;
        return 1;
    default:
        // Folders count through their contents, links not at all.
        return 0;
    }
}

// Joins st_mtim's seconds and nanoseconds into one duration, then duration_cast truncates it to
// the clock's resolution.
PreviewCachePolicy::Clock::time_point modificationDate(const struct stat &status)
{
    using namespace std::chrono;
    return PreviewCachePolicy::Clock::time_point(
        duration_cast<PreviewCachePolicy::Clock::duration>(seconds(status.st_mtim.tv_sec)
                                                           + nanoseconds(status.st_mtim.tv_nsec)));
}

// Reads all names first and measures them afterwards, so the DIR handle is closed before the
// possibly long walks of bytes(). Any readdir, lstat or walk failure throws before prune() removes
// anything.
std::vector<Entry> listEntries(const QString &root, const PreviewCachePolicy::EntryName &isEntryName)
{
    DIR *folder = ::opendir(QFile::encodeName(root).constData());
    if (!folder)
        throw PosixError::fromErrno(errno);
    std::vector<Entry> entries;
    std::vector<QString> names;
    // readdir returns null both at the end and on an error, and only errno tells them apart, so
    // errno is cleared before the loop and again after each entry.
    errno = 0;
    while (const dirent *child = ::readdir(folder)) {
        const QString name = QFile::decodeName(child->d_name);
        // Hidden names, including . and .., are never entries.
        if (!name.startsWith(QLatin1Char('.')))
            names.push_back(name);
        errno = 0;
    }
    const int listingError = errno;
    ::closedir(folder);
    if (listingError != 0)
        throw PosixError::fromErrno(listingError);

    const QDir base(root);
    for (const QString &name : names) {
        if (isEntryName && !isEntryName(name))
            continue;
        const QString path = base.filePath(name);
        struct stat status {};
        // lstat, not stat: a link to a folder is not S_ISDIR here, so it is skipped rather than
        // counted or removed.
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
            throw PosixError::fromErrno(errno);
        if (!S_ISDIR(status.st_mode))
            continue;
        entries.push_back(Entry{name, path, modificationDate(status), PreviewCachePolicy::bytes(path)});
    }
    return entries;
}

}

PreviewCachePolicy PreviewCachePolicy::standard()
{
    // Fields in order maximumBytes, maximumEntries, maximumAge: 134'217'728 bytes is 128 MiB and
    // 2'592'000 seconds is 30 days.
    return PreviewCachePolicy{134'217'728, 64, 2'592'000};
}

qint64 PreviewCachePolicy::bytes(const QString &folder)
{
    // The thread-local state still holds the previous walk's values on this thread, so it is reset
    // before the walk begins.
    walkTotal = 0;
    walkError = 0;
    walkCancelled = false;
    // FTW_PHYS keeps nftw from following links; 16 caps how many directories nftw holds open at
    // once.
    const int result = ::nftw(QFile::encodeName(folder).constData(), measureEntry, 16, FTW_PHYS);
    if (walkCancelled)
        throw CancellationError();
    // A nonzero result with no walkError set is a failure reported by nftw itself, so its errno is
    // used.
    if (result != 0)
        throw PosixError::fromErrno(walkError != 0 ? walkError : errno);
    return walkTotal;
}

qint64 PreviewCachePolicy::prune(const QString &root, const QSet<QString> &preserving, Clock::time_point now,
                                 const EntryName &isEntryName) const
{
    const QByteArray native = QFile::encodeName(root);
    struct stat rootStatus {};
    // A missing cache folder means there is nothing to prune, so this returns 0 instead of
    // throwing.
    if (::lstat(native.constData(), &rootStatus) != 0) {
        if (errno == ENOENT)
            return 0;
        throw PosixError::fromErrno(errno);
    }
    if (S_ISLNK(rootStatus.st_mode) || !S_ISDIR(rootStatus.st_mode))
        return 0;

    std::vector<Entry> entries = listEntries(root, isEntryName);
    // Example: entries b dated 10, c dated 20 and a dated 20 sort as a, c, b: newest first, then
    // by name.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.date != b.date)
            return a.date > b.date;
        return a.name < b.name;
    });

    // Every preserved entry is charged against the count and size budgets first, whatever its age,
    // so the later entries get only the room that remains.
    qint64 retainedBytes = 0;
    qint64 retainedCount = 0;
    for (const Entry &entry : entries) {
        if (preserving.contains(entry.name)) {
            retainedBytes += entry.bytes;
            ++retainedCount;
        }
    }

    // maximumAge is in seconds as a double and is converted to the clock's duration. An entry
    // dated exactly at cutoff is still kept.
    const auto cutoff
        = now - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(maximumAge));
    qint64 removed = 0;
    const CancellationToken token = CancellationToken::current();
    for (const Entry &entry : entries) {
        if (preserving.contains(entry.name))
            continue;
        // Checked before each removal. Entries already removed stay removed when this throws.
        token.throwIfCancelled();
        // Preserved entries may already exceed maximumBytes, so room is clamped at 0. Example:
        // with maximumBytes 100 and 80 retained, a 30-byte entry exceeds the room of 20 and is
        // removed, while a later 15-byte entry still fits.
        const qint64 room = std::max<qint64>(0, maximumBytes - retainedBytes);
        // Each test applies to this entry alone and does not end the loop: an entry that fails any
        // one of them is removed, while smaller or older entries after it can still be kept.
        if (entry.date >= cutoff && retainedCount < maximumEntries && entry.bytes <= room) {
            ++retainedCount;
            retainedBytes += entry.bytes;
            continue;
        }
        removeFileTree(entry.path);
        ++removed;
    }
    return removed;
}
