/*
 * Tests how the SQLite-backed index store lives on disk: creating the database and its folder,
 * reading document counts from writer and read-only stores, and recovering from damage. The
 * fixture owns a temporary folder and has helpers that build databases in known states, such as a
 * filler table at the file's end or commits left only in the write-ahead log. Other helpers list
 * files renamed with a ".corrupt-" marker. A parameterized subclass reruns the damage tests in
 * folders whose names hold quotes, percent signs, format specifiers and a backslash. Further tests
 * cover rebuild requests, the disk footprint sum and canonical managed file names.
 */
#include "Common/TemporaryFolder.h"
#include "FileDamage.h"
#include "Model/AppPreferences.h"
#include "Model/IndexRoot.h"
#include "Model/JsonDecodingError.h"
#include "Model/PathCanonicalizer.h"
#include "Model/PosixError.h"
#include "RawDatabase.h"
#include "Store/SQLiteConnection.h"
#include "Store/SQLiteIndexStore.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>

#include <gtest/gtest.h>
#include <sqlite3.h>


namespace {

// Offsets passed to overwriteWithGarbage are counted in pages of this size, so the damage tests
// assume the database uses 4096-byte pages.
constexpr qint64 pageSize = 4096;

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty array, so a missing file compares equal to
    // empty content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SQLiteIndexStoreTest : public ::testing::Test {
protected:
    // Not virtual: base helpers such as makeDatabaseWithFiller always use this path, even inside
    // DamagedDatabaseTest, which hides it with its own.
    QString databasePath() const { return m_folder.filePath(QStringLiteral("veltora.sqlite3")); }
    // Names in the folder that hold the moved-aside marker.
    QStringList movedAside() const
    {
        // Sorting by name keeps first() stable when several files share one moved-aside suffix.
        return QDir(m_folder.path()).entryList({QStringLiteral("*.corrupt-*")}, QDir::Files, QDir::Name);
    }
    // A current database with a table of text filling its last pages, closed again.
    void makeDatabaseWithFiller() const
    {
        {
            // The store is built and destroyed first, so the schema exists and its connection is
            // closed before the raw connection adds the filler.
            const SQLiteIndexStore store(databasePath(), false);
        }
        const RawDatabase database(databasePath());
        // The anchor plus 1999 recursive steps give 2000 rows, and printf('%.200d', i) zero-pads
        // each i to 200 digits, so about 400,000 bytes of text sit at the end of the file.
        database.execute(QStringLiteral(
            "CREATE TABLE filler (text TEXT);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
            "INSERT INTO filler SELECT printf('%.200d', i) FROM n;"));
    }

    // A current database at path with three roots whose commits are still only in its log,
    // left as a crash leaves it: no connection checkpointed the log on its way out.
    static void makeDatabaseWithRootsInTheLog(const QString &path)
    {
        {
            const SQLiteIndexStore store(path, false);
        }
        const RawDatabase holder(path);
        // Stops this raw connection's own close from checkpointing the log, so closing it cannot
        // fold the commits into the main file.
        sqlite3_db_config(holder.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        // A reader's lock keeps the store from checkpointing when it closes.
        holder.integer(QStringLiteral("SELECT COUNT(*) FROM index_roots;"));
        // Declared after holder, so it is destroyed first while holder is still open; holder then
        // closes without a checkpoint, leaving the three commits only in the -wal file.
        SQLiteIndexStore store(path, false);
        // This loop variable shadows the parameter, so inside the loop path is the root's path,
        // not the database's.
        for (const char *path : {"/a", "/b", "/c"}) {
            IndexRoot root;
            root.id = QUuid::createUuid();
            root.path = QString::fromUtf8(path);
            store.upsertRoot(root);
        }
    }
    // The roots SQLite finds in copies of the database file and its log put under a new
    // name, as someone recovering a moved-aside set would; no log for an empty logPath.
    qint64 rootsInCopyOf(const QString &databasePath, const QString &logPath) const
    {
        // A random name in the same folder keeps copies from colliding, and SQLite looks for that
        // name plus "-wal" as the copy's log.
        const QString copy = m_folder.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
        EXPECT_TRUE(QFile::copy(databasePath, copy));
        if (!logPath.isEmpty()) {
            // With the log copied under the matching name, SQLite reads its commits when it opens
            // the copy; with an empty logPath only the main file's contents are counted.
            EXPECT_TRUE(QFile::copy(logPath, copy + QStringLiteral("-wal")));
        }
        return RawDatabase(copy).integer(QStringLiteral("SELECT COUNT(*) FROM index_roots;"));
    }

    // gtest builds a new fixture for each test, so every test gets its own folder.
    TemporaryFolder m_folder;
};

TEST_F(SQLiteIndexStoreTest, ReadOnlyStoreForMissingDatabaseCreatesNothing)
{
    const QString path = m_folder.filePath(QStringLiteral("absent/veltora.sqlite3"));
    // Opening read-only must fail with SQLiteError instead of creating the file; the next check
    // shows that even the missing folder is left uncreated.
    EXPECT_THROW(SQLiteIndexStore(path, true), SQLiteError);
    EXPECT_FALSE(QFileInfo::exists(m_folder.filePath(QStringLiteral("absent"))));
}

TEST_F(SQLiteIndexStoreTest, WriteStoreCreatesItsFolderOrReportsWhyItCannot)
{
    // Two folder levels are missing, so the writer must create both before opening.
    const QString nested = m_folder.filePath(QStringLiteral("a/b/veltora.sqlite3"));
    {
        const SQLiteIndexStore store(nested, false);
        EXPECT_EQ(store.databaseURL(), nested);
        EXPECT_FALSE(store.isReadOnly());
        EXPECT_EQ(store.indexedDocumentCount(), 0);
    }
    // A fresh database is written at schema version 6.
    EXPECT_EQ(RawDatabase(nested).integer(QStringLiteral("SELECT version FROM schema_version;")), 6);

    // The sentence names the folder and what is in its way.
    const QString blocker = m_folder.write(QStringLiteral("plain-file"), "x");
    // In the first case the blocker stands at the data folder itself; in the second it is the data
    // folder's parent, and the message names both paths.
    const struct {
        QString folder;
        QString message;
    } cases[] = {
        {blocker, QStringLiteral("The data folder “%1” is a file, not a folder. Move the file away, then try again.")
                      .arg(blocker)},
        {blocker + QStringLiteral("/data"),
         QStringLiteral("The data folder “%1/data” cannot be made: “%1” is a file, not a folder. Move the file away, "
                        "then try again.")
             .arg(blocker)},
    };
    for (const auto &c : cases) {
        try {
            // Only the exception matters; the temporary is destroyed straight away if construction
            // succeeds.
            SQLiteIndexStore(c.folder + QStringLiteral("/veltora.sqlite3"), false);
            ADD_FAILURE() << "construction succeeded in " << c.folder.toStdString();
        } catch (const MaroviError &error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }
}

TEST_F(SQLiteIndexStoreTest, CountsComeFromTheWriterAndBothReaders)
{
    const SQLiteIndexStore writer(databasePath(), false);
    const SQLiteIndexStore search(databasePath(), true);
    const SQLiteIndexStore preview(databasePath(), true);
    const RawDatabase database(databasePath());
    int id = 0;
    // Three indexed, two failed and one ignored row; id keeps rising across statuses, so the paths
    // /r/0 to /r/5 are unique.
    for (const auto &[status, count] : {std::pair{"indexed", 3}, std::pair{"failed", 2}, std::pair{"ignored", 1}}) {
        for (int i = 0; i < count; ++i, ++id)
            database.execute(QStringLiteral(
                                 "INSERT INTO documents (root_path, path, file_name, file_type, size, modified_at, "
                                 "fingerprint, parser_version, last_indexed_at, last_seen_at, extraction_status) "
                                 "VALUES ('/r', '/r/%1', '%1', 'txt', 1, 1, 'f', 'p', 1, 1, '%2');")
                                 .arg(id)
                                 .arg(QLatin1String(status)));
    }
    // All three stores, including the read-only ones opened before the raw inserts, must see the
    // committed rows and count each status separately.
    for (const SQLiteIndexStore *store : {&writer, &search, &preview}) {
        EXPECT_EQ(store->indexedDocumentCount(), 3);
        EXPECT_EQ(store->failedDocumentCount(), 2);
        EXPECT_EQ(store->ignoredDocumentCount(), 1);
    }
}

// Folder names that a careless quoting, LIKE pattern or format string would trip over.
class DamagedDatabaseTest : public SQLiteIndexStoreTest, public ::testing::WithParamInterface<const char *> {
protected:
    // Hides the base path and puts the database in a subfolder named by the test parameter.
    QString databasePath() const
    {
        return m_folder.filePath(QString::fromUtf8(GetParam()) + QStringLiteral("/veltora.sqlite3"));
    }
    QStringList movedAside() const
    {
        return QDir(QFileInfo(databasePath()).path())
            .entryList({QStringLiteral("*.corrupt-*")}, QDir::Files, QDir::Name);
    }
    // Expects the store to open on the damaged path with a new empty database at version 6.
    // Exactly one file must hold the moved-aside marker: the database name, ".corrupt-", digits,
    // then an uppercase UUID, with the damaged bytes unchanged.
    void expectFreshDatabaseAfterMovingAside(const QByteArray &damaged) const
    {
        const SQLiteIndexStore store(databasePath(), false);
        EXPECT_EQ(store.indexedDocumentCount(), 0);
        EXPECT_EQ(RawDatabase(databasePath()).integer(QStringLiteral("SELECT version FROM schema_version;")), 6);
        const QStringList moved = movedAside();
        ASSERT_EQ(moved.size(), 1) << moved.join(u' ').toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^veltora\\.sqlite3\\.corrupt-\\d+-[0-9A-F]{8}(-[0-9A-F]{4}){3}-"
                                                      "[0-9A-F]{12}$"))
                        .match(moved.first())
                        .hasMatch())
            << moved.first().toStdString();
        EXPECT_EQ(readAll(QFileInfo(databasePath()).dir().filePath(moved.first())), damaged);
    }
};

TEST_P(DamagedDatabaseTest, FileThatIsNotADatabaseIsMovedAsideAndReplaced)
{
    // The parameter's subfolder must exist before the text file can be written into it.
    QDir().mkpath(QFileInfo(databasePath()).path());
    const QByteArray text = QByteArray("These are someone's notes, not a database.\n").repeated(200);
    // write takes a path relative to the temporary folder, so the folder prefix and its separator
    // are cut off.
    m_folder.write(QFileInfo(databasePath()).absoluteFilePath().mid(m_folder.path().size() + 1), text);
    try {
        // Confirms beforehand that a plain connection rejects the file with SQLITE_NOTADB, the
        // case the store must recover from.
        SQLiteConnection(databasePath(), false);
        ADD_FAILURE() << "a text file opened as a database";
    } catch (const SQLiteError &error) {
        EXPECT_EQ(error.code(), SQLITE_NOTADB);
    }
    expectFreshDatabaseAfterMovingAside(text);
}

TEST_P(DamagedDatabaseTest, DatabaseWithGarbageOverItsSchemaIsMovedAsideAndReplaced)
{
    {
        const SQLiteIndexStore store(databasePath(), false);
    }
    // The 100-byte file header survives; the schema's root page behind it does not.
    overwriteWithGarbage(databasePath(), 100, pageSize - 100);
    const QByteArray damaged = readAll(databasePath());
    try {
        SQLiteConnection(databasePath(), false);
        ADD_FAILURE() << "a damaged database opened";
    } catch (const SQLiteError &error) {
        // The low eight bits of an extended result code hold its primary code, so any extended
        // corruption code matches SQLITE_CORRUPT.
        EXPECT_EQ(error.code() & 0xff, SQLITE_CORRUPT);
    }
    expectFreshDatabaseAfterMovingAside(damaged);
}

INSTANTIATE_TEST_SUITE_P(Paths, DamagedDatabaseTest,
                         ::testing::Values("plain", "it's \"100%\" _done_ %s %1 back\\slash"));

TEST_F(SQLiteIndexStoreTest, DamagedTablePagesRaiseTheCorruptionFlagWhenRead)
{
    makeDatabaseWithFiller();
    const qint64 size = QFileInfo(databasePath()).size();
    // Overwrites the last 20 pages (81,920 bytes), which lie inside the filler table's data, not
    // the schema.
    overwriteWithGarbage(databasePath(), size - 20 * pageSize, 20 * pageSize);

    // The schema is intact, so the store opens and nothing is moved aside.
    const SQLiteIndexStore store(databasePath(), false);
    EXPECT_TRUE(movedAside().isEmpty());

    const QString flag = SQLiteConnection::corruptionFlagKey(databasePath());
    // Clears any flag left from an earlier run, so the checks below see only this test's setting.
    AppPreferences::defaults().removeValue(flag);
    const SQLiteConnection reader(databasePath(), true);
    const QString readFiller = QStringLiteral("SELECT max(text) FROM filler;");
    // The static execute on the raw handle fails, yet the next check expects the flag to stay
    // unset: only a connection's query raises it.
    EXPECT_THROW(SQLiteConnection::execute(readFiller, reader.handle()), SQLiteError);
    EXPECT_FALSE(AppPreferences::defaults().contains(flag));
    try {
        reader.query(readFiller);
        ADD_FAILURE() << "damaged pages were read without error";
    } catch (const SQLiteError &error) {
        EXPECT_TRUE(SQLiteConnection::isCorruptionError(error)) << error.code();
    }
    // After reader.query hits the damaged pages, the flag for this path is stored as true.
    EXPECT_EQ(AppPreferences::defaults().boolValue(flag), true);
}

TEST_F(SQLiteIndexStoreTest, NewerSchemaIsNotMistakenForCorruption)
{
    {
        const SQLiteIndexStore store(databasePath(), false);
    }
    // Version 9 is above the supported 6, the case that must not be taken for corruption.
    RawDatabase(databasePath()).execute(QStringLiteral("UPDATE schema_version SET version = 9;"));
    try {
        SQLiteIndexStore(databasePath(), false);
        ADD_FAILURE() << "construction succeeded";
    } catch (const SQLiteError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Database schema version 9 is newer than the supported version 6. "
                                                  "It was created by a newer version of Marovi."));
    }
    // Nothing is moved aside and the file keeps version 9, so a newer database survives an older
    // build.
    EXPECT_TRUE(movedAside().isEmpty());
    EXPECT_EQ(RawDatabase(databasePath()).integer(QStringLiteral("SELECT version FROM schema_version;")), 9);
}

TEST_F(SQLiteIndexStoreTest, RebuildRequestMovesTheDatabaseAsideAndBecomesTheRestoreConfiguration)
{
    makeDatabaseWithFiller();
    // Dummy side files, so the rebuild must move three files, not one.
    m_folder.write(QStringLiteral("veltora.sqlite3-wal"), "wal");
    m_folder.write(QStringLiteral("veltora.sqlite3-shm"), "shm");
    const QString restore = SQLiteIndexStore::restoreConfigurationPath(databasePath());
    // A stale restore configuration that the request must replace.
    m_folder.write(QFileInfo(restore).fileName(), "stale");
    const QByteArray request = R"({"roots":[{"id":"6A2F41B8-9C4D-4E7A-8B1F-0C3D5E7F9A2B","path":"/home/ada",)"
                               R"("mode":"folder"}],"accounts":[],"ignored":[]})";
    m_folder.write(QFileInfo(SQLiteIndexStore::rebuildRequestPath(databasePath())).fileName(), request);

    // Constructing the store acts on the pending rebuild request.
    const SQLiteIndexStore store(databasePath(), false);

    // The request is consumed, its bytes become the restore configuration verbatim, and the new
    // database no longer has the filler table.
    EXPECT_FALSE(QFile::exists(SQLiteIndexStore::rebuildRequestPath(databasePath())));
    EXPECT_EQ(readAll(restore), request);
    EXPECT_EQ(RawDatabase(databasePath()).integer(QStringLiteral(
                  "SELECT COUNT(*) FROM sqlite_master WHERE name = 'filler';")),
              0);
    const QStringList moved = movedAside();
    ASSERT_EQ(moved.size(), 3) << moved.join(u' ').toStdString();
    // The suffix is cut from the first name; all three files must carry that same suffix.
    const QString suffix = moved.first().mid(moved.first().indexOf(QStringLiteral(".corrupt-")));
    EXPECT_EQ(QSet<QString>(moved.begin(), moved.end()),
              (QSet<QString>{QStringLiteral("veltora.sqlite3") + suffix, QStringLiteral("veltora.sqlite3-shm") + suffix,
                             QStringLiteral("veltora.sqlite3-wal") + suffix}))
        << moved.join(u' ').toStdString();
    EXPECT_EQ(readAll(m_folder.filePath(QStringLiteral("veltora.sqlite3-wal") + suffix)), "wal");
}

TEST_F(SQLiteIndexStoreTest, DatabaseMovedAsideKeepsTheCommitsStillInItsLog)
{
    makeDatabaseWithRootsInTheLog(databasePath());
    // Checks the setup: the main file alone holds none of the three roots.
    ASSERT_EQ(rootsInCopyOf(databasePath(), QString()), 0) << "the roots are only in the log";

    SQLiteIndexStore::moveCorruptDatabaseAside(databasePath());

    const QStringList moved = movedAside();
    ASSERT_EQ(moved.size(), 3) << moved.join(u' ').toStdString();
    const QString suffix = moved.first().mid(moved.first().indexOf(QStringLiteral(".corrupt-")));
    // All three roots come back from the moved copies, so the log was moved along with its
    // database under the same suffix.
    EXPECT_EQ(rootsInCopyOf(m_folder.filePath(QStringLiteral("veltora.sqlite3") + suffix),
                            m_folder.filePath(QStringLiteral("veltora.sqlite3-wal") + suffix)),
              3);
}

TEST_F(SQLiteIndexStoreTest, MoveAsideThatStopsAfterItsFirstStepLosesNoCommit)
{
    // A name so long that the log's moved-aside name is too long for the file system while
    // the database's would still fit: the first move fails and the sequence stops there,
    // as a crash after that step would stop it.
    const QString name = QString(190, u'v') + QStringLiteral(".sqlite3");
    const QString path = m_folder.filePath(name);
    makeDatabaseWithRootsInTheLog(path);

    try {
        SQLiteIndexStore::moveCorruptDatabaseAside(path);
        ADD_FAILURE() << "every file was moved";
    } catch (const PosixError &error) {
        // The failed rename surfaces as a PosixError carrying ENAMETOOLONG.
        EXPECT_EQ(error.code(), ENAMETOOLONG);
    }

    // The next start opens whatever the stop left at the database's name.
    const SQLiteIndexStore store(path, false);
    // The database and its log still sit at their names, so all three roots are read back.
    EXPECT_EQ(store.fetchRoots().size(), 3);
}

TEST_F(SQLiteIndexStoreTest, UnreadableRebuildRequestFailsEveryConstructionAndMovesNothing)
{
    makeDatabaseWithFiller();
    const QString requestName = QFileInfo(SQLiteIndexStore::rebuildRequestPath(databasePath())).fileName();
    // One request is malformed JSON, the other lacks the "ignored" list.
    for (const QByteArray &request : {QByteArray("{not json"), QByteArray(R"({"roots":[],"accounts":[]})")}) {
        m_folder.write(requestName, request);
        // Two attempts each: a failed construction must leave the request in place, so every later
        // start fails the same way.
        for (int attempt = 0; attempt < 2; ++attempt)
            EXPECT_THROW(SQLiteIndexStore(databasePath(), false), JsonDecodingError) << request.toStdString();
        EXPECT_EQ(readAll(m_folder.filePath(requestName)), request);
    }
    EXPECT_TRUE(movedAside().isEmpty());
    // The old database is untouched: no file moved and all 2000 filler rows remain.
    EXPECT_EQ(RawDatabase(databasePath()).integer(QStringLiteral("SELECT COUNT(*) FROM filler;")), 2000);
}

TEST_F(SQLiteIndexStoreTest, FootprintCountsTheDatabaseItsSideFilesBackupsAndMovedFiles)
{
    {
        const SQLiteIndexStore store(databasePath(), false);
    }
    const qint64 database = QFileInfo(databasePath()).size();
    // Sizes of 10, 100, 1000, 10000 and 100000 bytes make the expected sum show exactly which
    // files count.
    m_folder.write(QStringLiteral("veltora.sqlite3-wal"), QByteArray(10, 'w'));
    m_folder.write(QStringLiteral("veltora.sqlite3-wal.corrupt-1700000000-ABC"), QByteArray(100, 'c'));
    m_folder.write(QStringLiteral("veltora.sqlite3.backup-1700000000"), QByteArray(1000, 'b'));
    m_folder.write(QStringLiteral("veltora.sqlite3.rebuild-request.json"), QByteArray(10000, 'r'));
    m_folder.write(QStringLiteral("unrelated.corrupt-1"), QByteArray(100000, 'u'));
    // Counted: the database, its log, a moved-aside log and a backup; the rebuild request and the
    // unrelated ".corrupt-" file are left out.
    EXPECT_EQ(SQLiteIndexStore::databaseFootprintBytes(databasePath()), database + 10 + 100 + 1000);
    // A database in a missing folder has a footprint of zero rather than an error.
    EXPECT_EQ(SQLiteIndexStore::databaseFootprintBytes(m_folder.filePath(QStringLiteral("absent/x.sqlite3"))), 0);
}

TEST_F(SQLiteIndexStoreTest, ManagedFilesAreNamedCanonically)
{
    QDir(m_folder.path()).mkdir(QStringLiteral("real"));
    // "link" is a symbolic link to "real".
    ASSERT_TRUE(QFile::link(m_folder.filePath(QStringLiteral("real")), m_folder.filePath(QStringLiteral("link"))));
    const QString real = PathCanonicalizer::canonicalize(m_folder.filePath(QStringLiteral("real"))) +
                         QStringLiteral("/veltora.sqlite3");
    // The four names (database, -wal, -shm, -journal) must resolve through the link to the
    // canonical folder.
    EXPECT_EQ(SQLiteIndexStore::managedFilePaths(m_folder.filePath(QStringLiteral("link/veltora.sqlite3"))),
              (QSet<QString>{real, real + QStringLiteral("-wal"), real + QStringLiteral("-shm"),
                             real + QStringLiteral("-journal")}));
}

}
