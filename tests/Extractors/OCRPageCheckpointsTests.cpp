/*
 * Tests the OCR page checkpoint store. Pages of a source file are kept as text files under
 * root/sha256(source path)/sha256(revision JSON), with an -accurate-v1 or -fast-v1 suffix, so a
 * changed file maps to a new folder. make only computes a checkpoint, save creates private folders
 * and writes one file per page, and text reads a page back. Saving refuses a source whose current
 * revision no longer matches the checkpoint. The pruning, remove and clear tests pin down which
 * entries survive deletion and how symbolic links are treated, and the lock tests cover the
 * .maintenance.lock file under the root that saving goes through.
 */
#include "Common/TemporaryFolder.h"
#include "Extractors/OCRCheckpointLock.h"
#include "Extractors/OCRPageCheckpoints.h"
#include "Model/ExtractionError.h"
#include "Model/PosixError.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"
#include "Support/CancellationTokenScope.h"
#include "Support/Sha256.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Hex SHA-256 of the given bytes, used to predict folder names.
QString sha256(const QByteArray &bytes)
{
    Sha256 digest;
    digest.update(bytes.constData(), std::size_t(bytes.size()));
    return digest.hexDigest();
}

mode_t permissions(const QString &path)
{
    struct stat status {};
    // Uses lstat, so a link reports its own mode. Masking with 07777 keeps the permission, set-id
    // and sticky bits and drops the file type.
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_mode & 07777;
}

// A later modification time, as an editor saving the file would leave.
void touch(const QString &path, qint64 seconds)
{
    // Sets access and modification time to the same whole second. Moving the modification time
    // changes the file's revision.
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Each test gets a fresh temporary folder. Members initialize in declaration order, so folder
// exists before source is written and before root is named inside it. root itself is not created.
class OCRPageCheckpointsTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    const QString source = folder.write(QStringLiteral("scan.pdf"), "%PDF-1.7 pretend");
    const QString root = folder.filePath(QStringLiteral("data/OCRCheckpoints"));

    // The checkpoint's directory is held as a URL; this returns its local path.
    QString revisionFolder(const OCRPageCheckpoint &checkpoint) const { return checkpoint.directory.toLocalFile(); }
    QString sourceFolder() const { return root + u'/' + OCRPageCheckpoints::sourceFolderName(source); }
};

TEST_F(OCRPageCheckpointsTest, FolderNamesHashThePathAndTheRevisionJSONWithSortedKeys)
{
    const OCRPageCheckpoint checkpoint = OCRPageCheckpoints::make(source, root, true);
    const OCRFileRevision revision = OCRFileRevision::read(source);
    EXPECT_EQ(checkpoint.revision, revision);
    // The expected revision JSON: keys in alphabetical order, no spaces, and all values as decimal
    // numbers.
    const QByteArray json = QStringLiteral("{\"device\":%1,\"inode\":%2,\"modifiedNanoseconds\":%3,"
                                           "\"modifiedSeconds\":%4,\"size\":%5}")
                                .arg(revision.device)
                                .arg(revision.inode)
                                .arg(revision.modifiedNanoseconds)
                                .arg(revision.modifiedSeconds)
                                .arg(revision.size)
                                .toUtf8();
    EXPECT_EQ(revisionFolder(checkpoint),
              root + u'/' + sha256(source.toUtf8()) + u'/' + sha256(json) + QStringLiteral("-accurate-v1"));
    // Passing false selects the fast variant and its suffix.
    EXPECT_TRUE(OCRPageCheckpoints::make(source, root, false).directory.path().endsWith(QStringLiteral("-fast-v1")));
    EXPECT_FALSE(QFileInfo::exists(root)) << "making a checkpoint creates nothing";

    // Dots name the same file; a symbolic link is another path and so another folder.
    const QString dotted = folder.filePath(QStringLiteral("./sub/../scan.pdf"));
    // "." and ".." segments are resolved before hashing, so the dotted path yields the same source
    // folder.
    EXPECT_EQ(OCRPageCheckpoints::sourceFolderName(dotted), OCRPageCheckpoints::sourceFolderName(source));
    const QString link = folder.filePath(QStringLiteral("link.pdf"));
    ASSERT_TRUE(QFile::link(source, link));
    EXPECT_NE(OCRPageCheckpoints::sourceFolderName(link), OCRPageCheckpoints::sourceFolderName(source));
    // The link gets its own folder, but its revision equals the source's, because the revision is
    // read from the file the link reaches.
    EXPECT_EQ(OCRPageCheckpoints::make(link, root, true).revision, revision);
}

TEST_F(OCRPageCheckpointsTest, SavedPagesReadBackInPrivateFolders)
{
    const OCRPageCheckpoint checkpoint = OCRPageCheckpoints::make(source, root, true);
    // nullopt means no page was saved, which is distinct from a saved empty page.
    EXPECT_EQ(OCRPageCheckpoints::text(checkpoint, 0), std::nullopt);

    OCRPageCheckpoints::save(checkpoint, QStringLiteral("Motion to compel — café"), 0, source);
    // An empty page is still stored and reads back as an empty string, not nullopt.
    OCRPageCheckpoints::save(checkpoint, QString(), 7, source);
    // Saving page 0 again replaces its text instead of adding a file.
    OCRPageCheckpoints::save(checkpoint, QStringLiteral("replaced"), 0, source);

    EXPECT_EQ(OCRPageCheckpoints::text(checkpoint, 0), QStringLiteral("replaced"));
    EXPECT_EQ(OCRPageCheckpoints::text(checkpoint, 7), QString());
    EXPECT_EQ(OCRPageCheckpoints::text(checkpoint, 1), std::nullopt);
    // Hidden files are listed too, so nothing but the two page files may remain in the revision
    // folder.
    EXPECT_EQ(QDir(revisionFolder(checkpoint)).entryList(QDir::Files | QDir::Hidden),
              (QStringList {QStringLiteral("0.txt"), QStringLiteral("7.txt")}));
    // save creates the root, source and revision folders as 0700 and the lock file as 0600.
    for (const QString &path : {root, sourceFolder(), revisionFolder(checkpoint)})
        EXPECT_EQ(permissions(path), 0700u) << path.toStdString();
    EXPECT_EQ(permissions(root + QStringLiteral("/.maintenance.lock")), 0600u);
}

TEST_F(OCRPageCheckpointsTest, PageThatIsNotUTF8FailsToRead)
{
    const OCRPageCheckpoint checkpoint = OCRPageCheckpoints::make(source, root, true);
    // The save creates the folders; the page is then overwritten with bytes that are not valid
    // UTF-8.
    OCRPageCheckpoints::save(checkpoint, QStringLiteral("x"), 2, source);
    QFile page(revisionFolder(checkpoint) + QStringLiteral("/2.txt"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("\xff\xfe\x80");
    page.close();
    EXPECT_THROW(OCRPageCheckpoints::text(checkpoint, 2), ExtractionError);
}

TEST_F(OCRPageCheckpointsTest, SaveRefusesAChangedFileAndKeepsEarlierPages)
{
    const OCRPageCheckpoint checkpoint = OCRPageCheckpoints::make(source, root, true);
    OCRPageCheckpoints::save(checkpoint, QStringLiteral("first page"), 0, source);
    // Moving the modification time makes the source's revision differ from the checkpoint's.
    touch(source, 1'000'000'000);
    try {
        OCRPageCheckpoints::save(checkpoint, QStringLiteral("second page"), 1, source);
        FAIL() << "saved a page of a changed file";
    } catch (const ExtractionError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("File changed during OCR; its saved text was retained for retry."));
    }
    EXPECT_EQ(OCRPageCheckpoints::text(checkpoint, 0), QStringLiteral("first page"));
    EXPECT_EQ(OCRPageCheckpoints::text(checkpoint, 1), std::nullopt);
    // A fresh make now names the new revision's folder, while the old folder still holds page 0
    // for a retry.
    EXPECT_NE(OCRPageCheckpoints::make(source, root, true).directory, checkpoint.directory);
}

TEST_F(OCRPageCheckpointsTest, PruningDeletesOnlyFoldersOfOtherRevisions)
{
    const OCRPageCheckpoint old = OCRPageCheckpoints::make(source, root, true);
    const OCRPageCheckpoint oldFast = OCRPageCheckpoints::make(source, root, false);
    OCRPageCheckpoints::save(old, QStringLiteral("old"), 0, source);
    OCRPageCheckpoints::save(oldFast, QStringLiteral("old"), 0, source);
    touch(source, 1'000'000'000);
    const OCRPageCheckpoint current = OCRPageCheckpoints::make(source, root, true);
    OCRPageCheckpoints::save(current, QStringLiteral("new"), 0, source);
    // Entries that are not revision folders stay whatever their names: a note, a file named
    // like a revision, and a link to a folder elsewhere.
    const QString fakeRevision = QString(64, u'a') + QStringLiteral("-accurate-v1");
    const QString linkedRevision = QString(64, u'b') + QStringLiteral("-fast-v1");
    folder.write(QStringLiteral("data/OCRCheckpoints/%1/notes.txt").arg(OCRPageCheckpoints::sourceFolderName(source)), "x");
    folder.write(QStringLiteral("data/OCRCheckpoints/%1/%2").arg(OCRPageCheckpoints::sourceFolderName(source), fakeRevision), "x");
    const QString elsewhere = folder.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // A link named like a revision folder, pointing to a folder outside the root.
    ASSERT_TRUE(QFile::link(elsewhere, sourceFolder() + u'/' + linkedRevision));

    // The count is the number of revision folders deleted: the old accurate one and the old fast
    // one.
    EXPECT_EQ(OCRPageCheckpoints::pruneObsoleteRevisions({source}, root), 2);
    EXPECT_FALSE(QFileInfo::exists(revisionFolder(old)));
    EXPECT_FALSE(QFileInfo::exists(revisionFolder(oldFast)));
    EXPECT_EQ(OCRPageCheckpoints::text(current, 0), QStringLiteral("new"));
    for (const QString &name : {QStringLiteral("notes.txt"), fakeRevision, linkedRevision})
        EXPECT_TRUE(QFileInfo(sourceFolder() + u'/' + name).isSymLink() || QFileInfo::exists(sourceFolder() + u'/' + name))
            << name.toStdString();
    // The link's target is neither entered nor deleted.
    EXPECT_TRUE(QFileInfo::exists(elsewhere));
}

TEST_F(OCRPageCheckpointsTest, PruningTheLastObsoleteFolderRemovesTheSourceFolder)
{
    const QString other = folder.write(QStringLiteral("other.pdf"), "%PDF other");
    const OCRPageCheckpoint old = OCRPageCheckpoints::make(source, root, true);
    const OCRPageCheckpoint otherOld = OCRPageCheckpoints::make(other, root, true);
    OCRPageCheckpoints::save(old, QStringLiteral("old"), 0, source);
    OCRPageCheckpoints::save(otherOld, QStringLiteral("old"), 0, other);
    touch(source, 1'000'000'000);
    touch(other, 1'000'000'000);

    // An online-only source keeps its folders; the sources after it are still visited.
    const auto onlineOnly = [&](const QString &path) { return path == other; };
    // gone.pdf does not exist and does not stop the walk. The count of 1 is source's old folder,
    // and the source folder it leaves empty is removed too. other's folder survives.
    EXPECT_EQ(OCRPageCheckpoints::pruneObsoleteRevisions({other, folder.filePath(QStringLiteral("gone.pdf")), source},
                                                         root, onlineOnly),
              1);
    EXPECT_FALSE(QFileInfo::exists(sourceFolder()));
    EXPECT_TRUE(QFileInfo::exists(revisionFolder(otherOld)));
}

TEST_F(OCRPageCheckpointsTest, PruningAMissingOrLinkedRootTouchesNothing)
{
    // Without a root there is nothing to delete, and the count is 0.
    EXPECT_EQ(OCRPageCheckpoints::pruneObsoleteRevisions({source}, root), 0);
    const OCRPageCheckpoint old = OCRPageCheckpoints::make(source, root, true);
    OCRPageCheckpoints::save(old, QStringLiteral("old"), 0, source);
    touch(source, 1'000'000'000);
    const QString linkedRoot = folder.filePath(QStringLiteral("linked-root"));
    ASSERT_TRUE(QFile::link(root, linkedRoot));
    // Pruning through a link to the root deletes nothing, even with an obsolete folder behind it.
    EXPECT_EQ(OCRPageCheckpoints::pruneObsoleteRevisions({source}, linkedRoot), 0);
    EXPECT_TRUE(QFileInfo::exists(revisionFolder(old)));
}

TEST_F(OCRPageCheckpointsTest, RemoveDeletesTheRevisionAndAnEmptySourceFolder)
{
    const OCRPageCheckpoint accurate = OCRPageCheckpoints::make(source, root, true);
    const OCRPageCheckpoint fast = OCRPageCheckpoints::make(source, root, false);
    OCRPageCheckpoints::save(accurate, QStringLiteral("a"), 0, source);
    OCRPageCheckpoints::save(fast, QStringLiteral("f"), 0, source);

    // The source folder stays while the fast revision is still in it.
    OCRPageCheckpoints::remove(accurate);
    EXPECT_FALSE(QFileInfo::exists(revisionFolder(accurate)));
    EXPECT_TRUE(QFileInfo::exists(sourceFolder()));
    OCRPageCheckpoints::remove(fast);
    // Removing the last revision also removes the now empty source folder.
    EXPECT_FALSE(QFileInfo::exists(sourceFolder()));
    // Removing a checkpoint that is already gone does not throw.
    EXPECT_NO_THROW(OCRPageCheckpoints::remove(fast));
}

TEST_F(OCRPageCheckpointsTest, ClearDeletesTheRootButOnlyTheLinkOfALinkedRoot)
{
    OCRPageCheckpoints::save(OCRPageCheckpoints::make(source, root, true), QStringLiteral("a"), 0, source);
    const QString linkedRoot = folder.filePath(QStringLiteral("linked-root"));
    ASSERT_TRUE(QFile::link(root, linkedRoot));
    // Clearing a linked root removes only the link; the checkpoint data behind it stays.
    OCRPageCheckpoints::clear(linkedRoot);
    EXPECT_FALSE(QFileInfo(linkedRoot).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(sourceFolder()));

    OCRPageCheckpoints::clear(root);
    EXPECT_FALSE(QFileInfo::exists(root));
    // Clearing a root that no longer exists does not throw.
    EXPECT_NO_THROW(OCRPageCheckpoints::clear(root));
}

TEST_F(OCRPageCheckpointsTest, CancelledWaiterForAHeldLockGivesUp)
{
    const OCRPageCheckpoint checkpoint = OCRPageCheckpoints::make(source, root, true);
    ASSERT_TRUE(QDir().mkpath(root));
    // Another holder: a descriptor of its own, as a worker process would have.
    const int holder = ::open(QFile::encodeName(root + QStringLiteral("/.maintenance.lock")).constData(),
                              O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    CancellationSource cancellation;
    cancellation.cancel();
    {
        // The scope makes the cancelled token current for the save. Waiting on the held lock must
        // then give up with CancellationError and write no page.
        const CancellationTokenScope scope(cancellation.token());
        EXPECT_THROW(OCRPageCheckpoints::save(checkpoint, QStringLiteral("page"), 0, source), CancellationError);
    }
    EXPECT_EQ(OCRPageCheckpoints::text(checkpoint, 0), std::nullopt);
    ::close(holder);
    EXPECT_NO_THROW(OCRPageCheckpoints::save(checkpoint, QStringLiteral("page"), 0, source));
}

TEST_F(OCRPageCheckpointsTest, LockRefusesLinksInPlaceOfTheRootOrTheLockFile)
{
    const OCRPageCheckpoint checkpoint = OCRPageCheckpoints::make(source, root, true);
    ASSERT_TRUE(QDir().mkpath(root));
    // The lock file is replaced by a link to a path that does not exist yet. Saving must fail with
    // ELOOP and must not create the target.
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("target")), root + QStringLiteral("/.maintenance.lock")));
    try {
        OCRPageCheckpoints::save(checkpoint, QStringLiteral("page"), 0, source);
        FAIL() << "locked through a symbolic link";
    } catch (const PosixError &error) {
        EXPECT_EQ(error.code(), ELOOP);
    }
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("target"))));

    const QString linkedRoot = folder.filePath(QStringLiteral("linked-root"));
    ASSERT_TRUE(QFile::link(folder.path(), linkedRoot));
    try {
        // Constructing the lock directly on a linked root must fail with EACCES.
        const OCRCheckpointLock lock(linkedRoot);
        FAIL() << "locked a linked root";
    } catch (const PosixError &error) {
        EXPECT_EQ(error.code(), EACCES);
    }
}

}
