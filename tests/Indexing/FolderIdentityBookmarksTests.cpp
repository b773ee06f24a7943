/*
 * Tests FolderIdentityBookmarks, the real bookmark handler, on real folders in a TemporaryFolder.
 * A bookmark resolves to its folder's canonical path. It comes back stale when another folder has
 * taken that path. It fails with ENOENT or ENOTDIR when the folder has gone. Data that is no
 * bookmark throws JsonDecodingError. The last test runs FolderAccessManager on the same handler
 * across several restarts.
 */
#include "Indexing/FolderIdentityBookmarks.h"

#include "Common/TemporaryFolder.h"
#include "Indexing/FolderAccessManager.h"
#include "Model/JsonDecodingError.h"
#include "Model/PathCanonicalizer.h"
#include "Model/PosixError.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

class FolderIdentityBookmarksTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    // Canonical so it matches resolved URLs; SetUp creates the folder itself.
    const QString reports = PathCanonicalizer::canonicalize(folder.filePath(QStringLiteral("Reports")));
    FolderIdentityBookmarks bookmarks;

    void SetUp() override { ASSERT_TRUE(QDir().mkdir(reports)); }

    // Another folder takes the place of Reports while the first still exists, so the two
    // cannot share an inode.
    void replaceReports() const
    {
        const QString replacement = folder.filePath(QStringLiteral("Replacement"));
        ASSERT_TRUE(QDir().mkdir(replacement));
        // The old folder is moved aside rather than deleted, so it still holds its inode when the
        // replacement takes its path.
        ASSERT_TRUE(QDir().rename(reports, folder.filePath(QStringLiteral("Reports (old)"))));
        ASSERT_TRUE(QDir().rename(replacement, reports));
    }

    // Returns the PosixError code, or 0 if the bookmark resolves; other exceptions reach the test.
    int resolutionError(const QByteArray &bookmark)
    {
        try {
            bookmarks.resolveBookmark(bookmark);
        } catch (const PosixError &error) {
            return error.code();
        }
        return 0;
    }
};

}

// A bookmark made through a symlink resolves to the real folder's canonical path, not to the link.
TEST_F(FolderIdentityBookmarksTest, BookmarkResolvesToItsFolderByTheCanonicalPath)
{
    const QString link = folder.filePath(QStringLiteral("Link to reports"));
    ASSERT_TRUE(QFile::link(reports, link));
    for (const QString &path : {reports, link}) {
        SCOPED_TRACE(path.toStdString());
        const FolderBookmarkHandling::Resolution resolution
            = bookmarks.resolveBookmark(bookmarks.makeBookmark(QUrl::fromLocalFile(path)));
        EXPECT_EQ(resolution.url, QUrl::fromLocalFile(reports));
        EXPECT_FALSE(resolution.isStale);
        EXPECT_TRUE(bookmarks.startAccess(resolution.url));
    }
}

TEST_F(FolderIdentityBookmarksTest, FolderReplacedAtItsPathResolvesStale)
{
    const QByteArray bookmark = bookmarks.makeBookmark(QUrl::fromLocalFile(reports));
    replaceReports();
    const FolderBookmarkHandling::Resolution resolution = bookmarks.resolveBookmark(bookmark);
    EXPECT_EQ(resolution.url, QUrl::fromLocalFile(reports));
    EXPECT_TRUE(resolution.isStale);
    // A bookmark made fresh for the replacement is not stale, which is how the manager renews one.
    EXPECT_FALSE(bookmarks.resolveBookmark(bookmarks.makeBookmark(resolution.url)).isStale);
}

TEST_F(FolderIdentityBookmarksTest, FolderGoneFromItsPathDoesNotResolve)
{
    const QByteArray bookmark = bookmarks.makeBookmark(QUrl::fromLocalFile(reports));
    ASSERT_TRUE(QDir().rmdir(reports));
    // With the folder gone, resolving gives ENOENT; once a file takes its path, it gives ENOTDIR.
    EXPECT_EQ(resolutionError(bookmark), ENOENT);
    EXPECT_FALSE(bookmarks.startAccess(QUrl::fromLocalFile(reports)));

    folder.write(QStringLiteral("Reports"), "a file now");
    EXPECT_EQ(resolutionError(bookmark), ENOTDIR);
    EXPECT_FALSE(bookmarks.startAccess(QUrl::fromLocalFile(reports)));
    EXPECT_THROW(bookmarks.makeBookmark(QUrl::fromLocalFile(reports)), PosixError);
    EXPECT_THROW(bookmarks.makeBookmark(QUrl::fromLocalFile(folder.filePath(QStringLiteral("Missing")))), PosixError);
}

TEST_F(FolderIdentityBookmarksTest, DataThatIsNoBookmarkDoesNotResolve)
{
    // The first value is nine bytes with an embedded NUL; the JSON object has only a path. All
    // three must be rejected.
    for (const QByteArray &data : {QByteArray("book\x00mark", 9), QByteArray("[]"), QByteArray("{\"path\": \"/\"}")}) {
        SCOPED_TRACE(data.toStdString());
        EXPECT_THROW(bookmarks.resolveBookmark(data), JsonDecodingError);
    }
}

// The manager on the real bookmarks across restarts: a replaced folder is renewed, a
// removed one asks to be selected again.
TEST_F(FolderIdentityBookmarksTest, ManagerRenewsAReplacedFolderAndReportsARemovedOne)
{
    const QString store = folder.filePath(QStringLiteral("data/folder-access.plist"));
    const QString letters = PathCanonicalizer::canonicalize(folder.filePath(QStringLiteral("Letters")));
    ASSERT_TRUE(QDir().mkdir(letters));
    auto handler = std::make_shared<FolderIdentityBookmarks>();
    {
        FolderAccessManager manager(store, handler);
        manager.authorize(QUrl::fromLocalFile(reports));
        manager.authorize(QUrl::fromLocalFile(letters));
    }
    // A temporary manager reads the store back, giving the bookmark as saved.
    const QByteArray original = FolderAccessManager(store, handler).bookmarks().at(reports);

    replaceReports();
    {
        FolderAccessManager manager(store, handler);
        // The replaced folder resolves stale and is renewed without any message; the renewed
        // bookmark is saved.
        EXPECT_EQ(manager.restore({reports, letters}), QStringList());
        EXPECT_EQ(manager.active().size(), 2u);
    }
    const QByteArray renewed = FolderAccessManager(store, handler).bookmarks().at(reports);
    EXPECT_NE(renewed, original);
    EXPECT_FALSE(handler->resolveBookmark(renewed).isStale);

    // With Reports removed, resolving fails, so restore asks for it by name while Letters still
    // restores.
    ASSERT_TRUE(QDir(reports).removeRecursively());
    FolderAccessManager manager(store, handler);
    EXPECT_EQ(manager.restore({reports, letters}),
              QStringList {QStringLiteral("Reconnect the drive if needed, then select \u201CReports\u201D again using "
                                          "Settings > Folders > Change\u2026. Existing search data is retained.")});
    EXPECT_EQ(manager.unresolvedPaths(), QSet<QString> {reports});
}
