/*
 * Checks the static IndexCoordinator helpers that turn a scan's exception into a sentence for the
 * user and that judge a folder path. A table of thrown errors goes through isStorageFullError and
 * scanFailureMessage together. A temporary tree holding a file, a missing path and a symlinked
 * folder is checked against isReadableDirectory and the asynchronous validatedRelocationPath,
 * which is awaited in a nested event loop.
 */
#include "Common/TemporaryFolder.h"
#include "Support/AwaitInEventLoop.h"

#include "Indexing/IndexCoordinator.h"
#include "Indexing/IndexMaintenanceError.h"
#include "Model/ExtractionError.h"
#include "Model/PosixError.h"
#include "Model/SQLiteError.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

const QString fullDisk = QStringLiteral(
    "Marovi couldn't save indexing changes because the disk is full. Free some space, then use Settings > "
    "Folders > Scan Now. Existing search data is retained.");
const QString damaged =
    QStringLiteral("The index file is damaged. Use Settings > Storage > Reset and recovery to recover it.");
// The prefix scanFailureMessage puts before an error's own text, joined by ": ", when the error
// has no fixed sentence of its own.
const QString context = QStringLiteral("Incremental scan failed for /docs");

TEST(IndexCoordinatorChecksTest, ScanFailureSentences)
{
    // raise throws the error under test, so that it is caught as a plain std::exception, as a scan
    // failure would be.
    struct Case {
        const char *name;
        std::function<void()> raise;
        bool storageFull;
        QString sentence;
    };
    // The message-only SQLiteError reading "Disk full." is neither storage-full nor the full-disk
    // sentence. Only the full cases built with a code count as full, and that holds whatever the
    // error's text says.
    const std::vector<Case> cases = {
        {"full database", [] { throw SQLiteError::sqlite(13, QStringLiteral("database or disk is full")); }, true,
         fullDisk},
        {"extended full code", [] { throw SQLiteError::sqlite(269, QStringLiteral("full")); }, true, fullDisk},
        {"a store sentence is never a full disk", [] { throw SQLiteError::message(QStringLiteral("Disk full.")); },
         false, context + QStringLiteral(": Disk full.")},
        {"corrupt database", [] { throw SQLiteError::sqlite(11, QStringLiteral("malformed")); }, false, damaged},
        {"no space left on device", [] { throw PosixError::fromErrno(ENOSPC); }, true, fullDisk},
        {"read-only file system", [] { throw PosixError::fromErrno(EROFS); }, false, QString()},
        {"anything else", [] { throw ExtractionError(QStringLiteral("The folder moved.")); }, false,
         context + QStringLiteral(": The folder moved.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.raise();
        } catch (const std::exception &error) {
            EXPECT_EQ(IndexCoordinator::isStorageFullError(error), c.storageFull);
            const QString sentence = IndexCoordinator::scanFailureMessage(error, context);
            // An empty expected sentence stands for errno text that depends on the platform, so
            // only the context prefix is checked. The read-only file system case is the one that
            // uses it.
            if (c.sentence.isEmpty())
                EXPECT_TRUE(sentence.startsWith(context + QStringLiteral(": ")));
            else
                EXPECT_EQ(sentence, c.sentence);
        }
    }
}

TEST(IndexCoordinatorChecksTest, ReadableDirectoriesAndRelocationTargets)
{
    TemporaryFolder folder;
    const QString file = folder.write(QStringLiteral("file.txt"), "x");
    const QString missing = folder.filePath(QStringLiteral("missing"));
    QDir().mkpath(folder.filePath(QStringLiteral("real")));
    // "link" is a symlink to "real", so both checks below are made through a symlink.
    QFile::link(folder.filePath(QStringLiteral("real")), folder.filePath(QStringLiteral("link")));

    EXPECT_TRUE(IndexCoordinator::isReadableDirectory(folder.path()));
    EXPECT_TRUE(IndexCoordinator::isReadableDirectory(folder.filePath(QStringLiteral("link"))));
    EXPECT_FALSE(IndexCoordinator::isReadableDirectory(file));
    EXPECT_FALSE(IndexCoordinator::isReadableDirectory(missing));

    const QString real = QDir(folder.filePath(QStringLiteral("real"))).canonicalPath();
    // A symlinked folder is accepted as a relocation target and resolves to the canonical path of
    // its target.
    EXPECT_EQ(awaitInEventLoop(IndexCoordinator::validatedRelocationPath(folder.filePath(QStringLiteral("link")))),
              real);
    // A regular file and a path that does not exist must both be rejected with invalidLocation and
    // the same sentence. ADD_FAILURE fires only when no exception comes.
    for (const QString &target : {file, missing}) {
        try {
            awaitInEventLoop(IndexCoordinator::validatedRelocationPath(target));
            ADD_FAILURE() << target.toStdString();
        } catch (const IndexMaintenanceError &error) {
            EXPECT_EQ(error.kind(), IndexMaintenanceError::Kind::invalidLocation);
            EXPECT_EQ(error.message(), QStringLiteral("Choose an existing folder that Marovi can read"));
        }
    }
}

} // namespace
