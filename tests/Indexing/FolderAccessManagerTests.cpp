/*
 * Tests FolderAccessManager against FakeFolderBookmarks, a scripted fake for the platform's
 * bookmark calls. The tests check what the manager writes to its property-list store, which
 * folders it keeps active and which it reports as unresolved. They also check the messages restore
 * returns. Each test builds a manager over a store inside a fresh TemporaryFolder and shares one
 * fake with it. authorizedEarlier replays an earlier run of the application. The fake's logs show
 * which platform calls the manager made, and in what order.
 */
#include "Indexing/FolderAccessManager.h"

#include "Common/TemporaryFolder.h"
#include "Indexing/BookmarkPropertyList.h"
#include "Model/AppPaths.h"
#include "Model/ExtractionError.h"
#include "Model/PosixError.h"
#include "Model/PathCanonicalizer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Expected from restore, once and not once per folder, when the store exists but cannot be
// decoded.
const QString damagedMessage = QStringLiteral(
    "Saved folder permissions are damaged. Use Settings > Folders > Repair Permissions, then select each folder "
    "again. Existing search data is retained.");
// Expected from restore when the store cannot be read at all, as when a directory sits at its
// path.
const QString unreadableMessage = QStringLiteral(
    "Saved folder permissions could not be read. Check access to Marovi's data folder and restart the app. Existing "
    "search data is retained.");

// The per-folder message restore is expected to give for a folder it cannot bring back.
QString reconnect(const QString &name)
{
    // The name is the folder's last path component in curly quotes, so reconnect("Reports") yields
    // "…then select “Reports” again using…".
    return QStringLiteral("Reconnect the drive if needed, then select \u201C") + name
         + QStringLiteral("\u201D again using Settings > Folders > Change\u2026. Existing search data is retained.");
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    // An unopenable or missing file gives an empty array, so comparing a store that was never
    // written sees empty rather than failing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int modeOf(const QString &path)
{
    struct stat status {};
    // Keeps only the permission, setuid, setgid and sticky bits, so a file created with mode 0600
    // compares equal to 0600; -1 if stat fails.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

// The platform's side, scripted: a bookmark names its folder and how many bookmarks came
// before it; what resolving, access and renewal do is set per folder path.
class FakeFolderBookmarks : public FolderBookmarkHandling {
public:
    // A bookmark is "path|n", where n counts every bookmark made so far, so two bookmarks for one
    // folder differ: the second for /x is "/x|2".
    QByteArray makeBookmark(const QUrl &folder) override
    {
        const QString path = folder.toLocalFile();
        if (notRenewable.contains(path))
            throw ExtractionError(QStringLiteral("No bookmark can be made."));
        return QStringLiteral("%1|%2").arg(path).arg(++bookmarksMade).toUtf8();
    }

    Resolution resolveBookmark(const QByteArray &bookmark) override
    {
        // The path is the text before '|'. Every attempt is logged, including those that then
        // throw, so tests can count resolves.
        const QString path = QString::fromUtf8(bookmark.left(bookmark.indexOf('|')));
        resolved.append(path);
        if (unresolvable.contains(path))
            throw ExtractionError(QStringLiteral("The bookmark leads nowhere."));
        // A moved folder resolves to its new path, and the stale flag is scripted per original
        // path.
        return {.url = QUrl::fromLocalFile(movedTo.value(path, path)), .isStale = stale.contains(path)};
    }

    // A refused start returns false without logging, so started lists only accesses that really
    // began.
    bool startAccess(const QUrl &folder) override
    {
        if (refused.contains(folder.toLocalFile()))
            return false;
        started.append(folder.toLocalFile());
        return true;
    }

    void stopAccess(const QUrl &folder) override { stopped.append(folder.toLocalFile()); }

    // Fault scripts, each keyed by the folder's canonical path as given to the manager.
    QSet<QString> unresolvable;
    QSet<QString> stale;
    QSet<QString> refused;
    QSet<QString> notRenewable;
    QHash<QString, QString> movedTo;

    // Logs the tests read to see which calls the manager made.
    int bookmarksMade = 0;
    QStringList resolved;
    QStringList started;
    QStringList stopped;
};

class FolderAccessManagerTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    // Canonicalised so it compares equal to paths the manager reports.
    const QString dataFolder = PathCanonicalizer::canonicalize(folder.filePath(QStringLiteral("data")));
    const QString store = dataFolder + QStringLiteral("/folder-access.plist");
    // Shared so the tests can script and inspect the fake while the manager holds it.
    std::shared_ptr<FakeFolderBookmarks> fake = std::make_shared<FakeFolderBookmarks>();

    // A real folder, by its canonical path.
    QString makeFolder(const QString &name) const
    {
        // mkpath tolerates an existing folder, so a test can call this again for the same name.
        const QString path = folder.filePath(QStringLiteral("Folders/") + name);
        QDir().mkpath(path);
        return PathCanonicalizer::canonicalize(path);
    }

    BookmarkPropertyList::Dictionary onDisk() const
    {
        // Decodes the store as the manager does; the label only names the source in any error.
        return BookmarkPropertyList::decode(contents(store), QStringLiteral("the test's file"));
    }

    QStringList keysOnDisk() const
    {
        QStringList keys;
        // Keys come out in the dictionary's order, which the tests expect to be sorted by path.
        for (const auto &[path, bookmark] : onDisk())
            keys.append(path);
        return keys;
    }

    static QStringList activePaths(const FolderAccessManager &manager)
    {
        QStringList paths;
        for (const auto &[path, url] : manager.active())
            paths.append(path);
        return paths;
    }

    // Folders authorised in an earlier run of the application. The platform's side starts
    // afresh, but its bookmarks stay distinct from the earlier ones.
    void authorizedEarlier(const QStringList &paths)
    {
        *fake = FakeFolderBookmarks();
        FolderAccessManager earlier(store, fake);
        for (const QString &path : paths)
            earlier.authorize(QUrl::fromLocalFile(path));
        // The count is carried over so later bookmarks get higher numbers than the earlier run's,
        // letting tests tell a renewed bookmark from a stored one.
        const int bookmarksMade = fake->bookmarksMade;
        *fake = FakeFolderBookmarks();
        fake->bookmarksMade = bookmarksMade;
    }
};

}

// Authorised folders end up in a 0600 store inside a 0700 data folder, and a restarted manager
// brings them back through restore.
TEST_F(FolderAccessManagerTest, AuthorisedFoldersAreStoredPrivatelyAndRestoredAfterARestart)
{
    const QString reports = makeFolder(QStringLiteral("Reports"));
    const QString letters = makeFolder(QStringLiteral("Letters"));
    {
        FolderAccessManager manager(store, fake);
        EXPECT_FALSE(manager.loadError());
        manager.authorize(QUrl::fromLocalFile(reports));
        manager.authorize(QUrl::fromLocalFile(letters));
        // Active folders are listed sorted by path, Letters before Reports, not in the order
        // authorised.
        EXPECT_EQ(activePaths(manager), (QStringList {letters, reports}));
    }
    EXPECT_EQ(keysOnDisk(), (QStringList {letters, reports}));
    EXPECT_EQ(modeOf(store), 0600);
    EXPECT_EQ(modeOf(dataFolder), 0700);
    // Hidden entries are listed too, so any leftover file from saving would show up next to the
    // store.
    EXPECT_EQ(QDir(dataFolder).entryList(QDir::Files | QDir::Hidden),
              QStringList {QStringLiteral("folder-access.plist")});

    *fake = FakeFolderBookmarks();
    // A fresh fake lets started record only this manager's calls, showing construction alone
    // starts no access.
    FolderAccessManager restarted(store, fake);
    EXPECT_TRUE(fake->started.isEmpty());
    // An empty list means every folder came back; access starts in the order the roots are passed.
    EXPECT_EQ(restarted.restore({reports, letters}), QStringList());
    EXPECT_EQ(fake->started, (QStringList {reports, letters}));
    EXPECT_EQ(activePaths(restarted), (QStringList {letters, reports}));
    EXPECT_TRUE(restarted.unresolvedPaths().isEmpty());
}

// C was authorised but is left out of the roots, so restore stops its access and drops its
// bookmark from memory and disk.
TEST_F(FolderAccessManagerTest, RestoreEndsAccessToFoldersNoLongerRootsAndDropsTheirBookmarks)
{
    const QString a = makeFolder(QStringLiteral("A"));
    const QString b = makeFolder(QStringLiteral("B"));
    const QString c = makeFolder(QStringLiteral("C"));
    FolderAccessManager manager(store, fake);
    for (const QString &path : {a, b, c})
        manager.authorize(QUrl::fromLocalFile(path));

    EXPECT_EQ(manager.restore({a, b}), QStringList());
    EXPECT_EQ(fake->stopped, QStringList {c});
    EXPECT_EQ(activePaths(manager), (QStringList {a, b}));
    EXPECT_EQ(keysOnDisk(), (QStringList {a, b}));
    EXPECT_EQ(manager.bookmarks().size(), 2u);
}

// A second restore with the same roots makes no further resolve or start calls.
TEST_F(FolderAccessManagerTest, RestoreResolvesOnlyFoldersNotActiveYet)
{
    const QString a = makeFolder(QStringLiteral("A"));
    authorizedEarlier({a});
    FolderAccessManager manager(store, fake);
    EXPECT_EQ(manager.restore({a}), QStringList());
    EXPECT_EQ(manager.restore({a}), QStringList());
    EXPECT_EQ(fake->resolved, QStringList {a});
    EXPECT_EQ(fake->started, QStringList {a});
}

// Each case fails Reports in a different way while Letters still restores.
TEST_F(FolderAccessManagerTest, FoldersThatCannotBeRestoredAreNamedAndStayUnresolved)
{
    enum class Fault { unresolvable, refused, moved, staleAndNotRenewable };
    struct Case {
        const char *name;
        Fault fault;
        // Access was started and has to be stopped again.
        bool stoppedAgain;
    };
    const Case cases[] = {
        {"unresolvable", Fault::unresolvable, false},
        {"access refused", Fault::refused, false},
        {"moved", Fault::moved, true},
        {"stale and not renewable", Fault::staleAndNotRenewable, true},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Removing the store lets each case begin with only the two folders it authorises.
        QFile::remove(store);
        const QString reports = makeFolder(QStringLiteral("Reports"));
        const QString letters = makeFolder(QStringLiteral("Letters"));
        const QString elsewhere = makeFolder(QStringLiteral("Elsewhere"));
        authorizedEarlier({reports, letters});
        // Kept to show that a failed restore leaves the store byte for byte.
        const QByteArray written = contents(store);
        switch (testCase.fault) {
        case Fault::unresolvable:
            fake->unresolvable.insert(reports);
            break;
        case Fault::refused:
            fake->refused.insert(reports);
            break;
        case Fault::moved:
            fake->movedTo.insert(reports, elsewhere);
            break;
        case Fault::staleAndNotRenewable:
            fake->stale.insert(reports);
            fake->notRenewable.insert(reports);
            break;
        }

        FolderAccessManager manager(store, fake);
        EXPECT_EQ(manager.restore({reports, letters}), QStringList {reconnect(QStringLiteral("Reports"))});
        EXPECT_EQ(activePaths(manager), QStringList {letters});
        EXPECT_EQ(manager.unresolvedPaths(), QSet<QString> {reports});
        // In the moved case, access began on the new path, so that is the path expected to be
        // stopped.
        const QString resolvedTo = fake->movedTo.value(reports, reports);
        EXPECT_EQ(fake->stopped, testCase.stoppedAgain ? QStringList {resolvedTo} : QStringList());
        // The failed folder keeps its bookmark, for when the drive is back.
        EXPECT_EQ(contents(store), written);
    }
}

// Folders without any bookmark are reported in the order passed, Zeta before Alpha, not sorted.
TEST_F(FolderAccessManagerTest, FolderWithoutABookmarkIsNamedInTheOrderAsked)
{
    const QString reports = makeFolder(QStringLiteral("Reports"));
    FolderAccessManager manager(store, fake);
    EXPECT_EQ(manager.restore({makeFolder(QStringLiteral("Zeta")), reports, makeFolder(QStringLiteral("Alpha"))}),
              (QStringList {reconnect(QStringLiteral("Zeta")), reconnect(QStringLiteral("Reports")),
                            reconnect(QStringLiteral("Alpha"))}));
    EXPECT_EQ(manager.unresolvedPaths().size(), 3);
    // Nothing changed, so no store is written.
    EXPECT_FALSE(QFile::exists(store));
}

// A stale bookmark is replaced. bookmarksMade is 2: one from the earlier run plus the renewal, so
// the new bookmark is "path|2".
TEST_F(FolderAccessManagerTest, StaleBookmarkIsRenewedAndTheFileRewritten)
{
    const QString reports = makeFolder(QStringLiteral("Reports"));
    authorizedEarlier({reports});
    const QByteArray earlierBookmark = onDisk().at(reports);
    fake->stale.insert(reports);

    FolderAccessManager manager(store, fake);
    EXPECT_EQ(manager.restore({reports}), QStringList());
    EXPECT_EQ(fake->bookmarksMade, 2);
    EXPECT_NE(onDisk().at(reports), earlierBookmark);
    EXPECT_EQ(onDisk().at(reports), manager.bookmarks().at(reports));
    EXPECT_EQ(activePaths(manager), QStringList {reports});
}

// Authorising again starts new access before the old one is stopped, and the store keeps the
// second bookmark.
TEST_F(FolderAccessManagerTest, SecondAuthorisationOfAFolderEndsTheEarlierAccess)
{
    const QString reports = makeFolder(QStringLiteral("Reports"));
    FolderAccessManager manager(store, fake);
    manager.authorize(QUrl::fromLocalFile(reports));
    EXPECT_TRUE(fake->stopped.isEmpty());
    manager.authorize(QUrl::fromLocalFile(reports));
    EXPECT_EQ(fake->started, (QStringList {reports, reports}));
    EXPECT_EQ(fake->stopped, QStringList {reports});
    EXPECT_EQ(activePaths(manager), QStringList {reports});
    EXPECT_EQ(onDisk().at(reports), QStringLiteral("%1|2").arg(reports).toUtf8());
}

TEST_F(FolderAccessManagerTest, AuthorisationThatCannotBeKeptChangesNothing)
{
    const QString reports = makeFolder(QStringLiteral("Reports"));
    const QString letters = makeFolder(QStringLiteral("Letters"));
    FolderAccessManager manager(store, fake);
    manager.authorize(QUrl::fromLocalFile(letters));
    // Reports has no bookmark yet, so this restore leaves it unresolved until a later authorise
    // succeeds.
    manager.restore({letters, reports});
    const QByteArray written = contents(store);

    fake->refused.insert(reports);
    try {
        manager.authorize(QUrl::fromLocalFile(reports));
        FAIL() << "authorised";
    } catch (const ExtractionError &error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("Folder permission could not be retained. Select the folder again with Add Folder."));
    }
    fake->refused.clear();

    // A folder in the file's place: the new bookmark cannot be saved.
    ASSERT_TRUE(QFile::remove(store));
    ASSERT_TRUE(QDir().mkdir(store));
    EXPECT_THROW(manager.authorize(QUrl::fromLocalFile(reports)), PosixError);
    // Only one stop: the refused attempt never started access.
    EXPECT_EQ(fake->stopped, QStringList {reports});
    EXPECT_EQ(activePaths(manager), QStringList {letters});
    EXPECT_EQ(manager.bookmarks().size(), 1u);
    EXPECT_EQ(manager.unresolvedPaths(), QSet<QString> {reports});

    ASSERT_TRUE(QDir().rmdir(store));
    // Once the directory is gone, authorise succeeds, rewrites the store and clears Reports from
    // the unresolved set.
    manager.authorize(QUrl::fromLocalFile(reports));
    EXPECT_NE(contents(store), written);
    EXPECT_TRUE(manager.unresolvedPaths().isEmpty());
}

// Restore with only A drops B, which requires a save. The save fails, and the message carries the
// system's error text.
TEST_F(FolderAccessManagerTest, FailedSaveAfterRestoreIsReportedAndTheBookmarksInMemoryStay)
{
    const QString a = makeFolder(QStringLiteral("A"));
    const QString b = makeFolder(QStringLiteral("B"));
    authorizedEarlier({a, b});
    FolderAccessManager manager(store, fake);
    // The store is replaced after the constructor has loaded it, so only the later save meets the
    // directory.
    ASSERT_TRUE(QFile::remove(store));
    ASSERT_TRUE(QDir().mkdir(store));

    const QStringList messages = manager.restore({a});
    ASSERT_EQ(messages.size(), 1);
    // A folder in the file's place cannot be replaced by a file.
    EXPECT_EQ(messages.first(), QStringLiteral("Updated folder permissions could not be saved: Is a directory"));
    // Both bookmarks stay in memory even though B was dropped as a root.
    EXPECT_EQ(manager.bookmarks().size(), 2u);
    EXPECT_EQ(activePaths(manager), QStringList {a});
}

// An undecodable store blocks restore and authorise until repairStorage moves it aside and starts
// an empty one.
TEST_F(FolderAccessManagerTest, DamagedFileIsReportedUntilItIsRepairedAside)
{
    const QString a = makeFolder(QStringLiteral("A"));
    const QString b = makeFolder(QStringLiteral("B"));
    folder.write(QStringLiteral("data/folder-access.plist"), "These folders may be read: A, B.\n");
    FolderAccessManager manager(store, fake);
    ASSERT_TRUE(manager.loadError());
    EXPECT_TRUE(manager.loadError()->isDecodingError());

    EXPECT_EQ(manager.restore({a, b}), QStringList {damagedMessage});
    EXPECT_EQ(manager.unresolvedPaths(), (QSet<QString> {a, b}));
    // A decoding error stops restore before any bookmark is resolved.
    EXPECT_TRUE(fake->resolved.isEmpty());
    try {
        manager.authorize(QUrl::fromLocalFile(a));
        FAIL() << "authorised";
    } catch (const FolderAccessLoadError &error) {
        EXPECT_EQ(error.message(), manager.loadError()->message());
    }
    EXPECT_TRUE(fake->started.isEmpty());

    // The damaged file is kept beside the store, named with ".corrupt-" and an upper-case UUID.
    const std::optional<QString> copy = manager.repairStorage();
    ASSERT_TRUE(copy);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^folder-access\\.plist\\.corrupt-"
                                                  "[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(QFileInfo(*copy).fileName())
                    .hasMatch())
        << copy->toStdString();
    EXPECT_EQ(QFileInfo(*copy).path(), dataFolder);
    EXPECT_EQ(contents(*copy), "These folders may be read: A, B.\n");
    EXPECT_EQ(modeOf(*copy), 0600);
    EXPECT_TRUE(onDisk().empty());
    EXPECT_EQ(modeOf(store), 0600);
    EXPECT_FALSE(manager.loadError());

    // After repair, the store is empty, so each folder is reported separately by name.
    EXPECT_EQ(manager.restore({a, b}), (QStringList {reconnect(QStringLiteral("A")), reconnect(QStringLiteral("B"))}));
    EXPECT_EQ(manager.unresolvedPaths(), (QSet<QString> {a, b}));
    EXPECT_EQ(manager.repairStorage(), std::nullopt);
    manager.authorize(QUrl::fromLocalFile(a));
    EXPECT_EQ(keysOnDisk(), QStringList {a});
}

// A store that cannot be read is not counted as damaged, and repair refuses to touch it.
TEST_F(FolderAccessManagerTest, UnreadableFileIsReportedAndCannotBeRepaired)
{
    const QString a = makeFolder(QStringLiteral("A"));
    ASSERT_TRUE(QDir().mkpath(store));
    FolderAccessManager manager(store, fake);
    ASSERT_TRUE(manager.loadError());
    EXPECT_FALSE(manager.loadError()->isDecodingError());
    EXPECT_EQ(manager.loadError()->message(),
              QStringLiteral("Could not read the folder permission file %1: Is a directory.").arg(store));

    EXPECT_EQ(manager.restore({a}), QStringList {unreadableMessage});
    EXPECT_THROW(manager.authorize(QUrl::fromLocalFile(a)), FolderAccessLoadError);
    EXPECT_THROW(manager.repairStorage(), FolderAccessLoadError);
    EXPECT_TRUE(manager.loadError());
    // Only the directory at the store's path exists, so the refused repair created nothing.
    EXPECT_EQ(QDir(dataFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList {QStringLiteral("folder-access.plist")});
}

// Without a load error, repair returns nullopt and touches neither the store nor active access.
TEST_F(FolderAccessManagerTest, RepairWithoutALoadErrorChangesNothing)
{
    const QString a = makeFolder(QStringLiteral("A"));
    FolderAccessManager manager(store, fake);
    EXPECT_EQ(manager.repairStorage(), std::nullopt);
    EXPECT_FALSE(QFile::exists(store));

    manager.authorize(QUrl::fromLocalFile(a));
    const QByteArray written = contents(store);
    EXPECT_EQ(manager.repairStorage(), std::nullopt);
    EXPECT_EQ(contents(store), written);
    EXPECT_EQ(activePaths(manager), QStringList {a});
    EXPECT_TRUE(fake->stopped.isEmpty());
}

// releaseAll stops access only to active folders, here A; B never resolved, so it is not stopped.
TEST_F(FolderAccessManagerTest, ReleaseAllEndsAccessButKeepsBookmarksAndUnresolvedFolders)
{
    const QString a = makeFolder(QStringLiteral("A"));
    const QString b = makeFolder(QStringLiteral("B"));
    FolderAccessManager manager(store, fake);
    manager.authorize(QUrl::fromLocalFile(a));
    manager.restore({a, b});
    manager.releaseAll();
    EXPECT_EQ(fake->stopped, QStringList {a});
    EXPECT_TRUE(manager.active().empty());
    EXPECT_EQ(manager.bookmarks().size(), 1u);
    EXPECT_EQ(manager.unresolvedPaths(), QSet<QString> {b});
}

// The shared manager is one object for the process, with its store in the application's data
// directory.
TEST(FolderAccessManagerShared, KeepsItsFileInTheDataFolder)
{
    EXPECT_EQ(FolderAccessManager::shared().storeURL(),
              AppPaths::dataDirectory() + QStringLiteral("/folder-access.plist"));
    EXPECT_EQ(&FolderAccessManager::shared(), &FolderAccessManager::shared());
}
