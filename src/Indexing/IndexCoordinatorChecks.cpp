/*
 * Turns scan exceptions into user-facing messages and checks that a folder path is an existing
 * readable directory. A full disk is recognised from either an SQLite result code or a POSIX
 * errno. A damaged index is recognised through SQLiteConnection. Any other error gets the caller's
 * context plus its description. The relocation check runs on a background worker and yields the
 * canonical path, while isReadableDirectory runs synchronously on the path as given.
 */
#include "Indexing/IndexCoordinator.h"

#include "Indexing/IndexMaintenanceError.h"
#include "Model/MaroviError.h"
#include "Model/PathCanonicalizer.h"
#include "Model/PosixError.h"
#include "Model/SQLiteError.h"
#include "Store/SQLiteConnection.h"
#include "Support/WithBackgroundWork.h"

#include <QFile>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString fullDiskSentence = QStringLiteral(
    "Marovi couldn't save indexing changes because the disk is full. Free some space, then use Settings > "
    "Folders > Scan Now. Existing search data is retained.");
const QString damagedIndexSentence =
    QStringLiteral("The index file is damaged. Use Settings > Storage > Reset and recovery to recover it.");
const QString unreadableFolderSentence = QStringLiteral("Choose an existing folder that Marovi can read");

// SQLITE_FULL; extended codes carry the primary code in their low byte.
constexpr int sqliteFull = 13;

} // namespace

QString IndexCoordinator::scanFailureMessage(const std::exception &error, const QString &context)
{
    // The full-disk test comes before the corruption test, so an error that matches both gets the
    // disk-space message.
    if (isStorageFullError(error))
        return fullDiskSentence;
    if (SQLiteConnection::isCorruptionError(error))
        return damagedIndexSentence;
    // Fallback for every other error, for example "Scanning: " followed by the error's own
    // description.
    return context + QStringLiteral(": ") + errorDescription(error);
}

bool IndexCoordinator::isStorageFullError(const std::exception &error)
{
    if (const auto *sqlite = dynamic_cast<const SQLiteError *>(&error))
        return sqlite->kind() == SQLiteError::Kind::sqlite && (sqlite->code() & 0xff) == sqliteFull;
    if (const auto *posix = dynamic_cast<const PosixError *>(&error))
        return posix->code() == ENOSPC;
    return false;
}

QCoro::Task<QString> IndexCoordinator::validatedRelocationPath(QString path)
{
    // The path is copied into the closure because the closure runs as background work while this
    // coroutine is suspended.
    auto check = withBackgroundWork([path] {
        const QString canonical = PathCanonicalizer::canonicalize(path);
        const QByteArray native = QFile::encodeName(canonical);
        struct stat status {};
        // A failed stat, a path that is not a directory, or a missing read permission all raise
        // invalidLocation. This check asks only for R_OK.
        if (::stat(native.constData(), &status) != 0 || !S_ISDIR(status.st_mode)
            || ::access(native.constData(), R_OK) != 0)
            throw IndexMaintenanceError::invalidLocation(unreadableFolderSentence);
        // The canonical form is returned rather than the input path.
        return canonical;
    });
    co_return co_await check;
}

bool IndexCoordinator::isReadableDirectory(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    // Unlike the relocation check, this one also requires X_OK and does not canonicalize the path.
    return ::stat(native.constData(), &status) == 0 && S_ISDIR(status.st_mode)
        && ::access(native.constData(), R_OK | X_OK) == 0;
}
