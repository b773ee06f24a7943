/*
 * Tests SQLiteConnection and SQLiteStatement against a database in a temporary folder. The tests
 * cover opening and read-only rules, how each bindable type is stored and read back, and
 * cancellation and deadlines stopping calls before or during a statement. They also cover scalar
 * helpers on missing rows and NULL, transactions, explicit statements, the statement cache and
 * which errors count as corruption. Errors are captured and checked by code and message rather
 * than only by type.
 */
#include "Common/TemporaryFolder.h"
#include "Model/AppPreferences.h"
#include "RawDatabase.h"
#include "Store/QueryBudgetExceeded.h"
#include "Store/SQLiteConnection.h"
#include "Store/SQLiteStatement.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"
#include "Support/CancellationTokenScope.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <limits>
#include <thread>

using namespace std::chrono_literals;

namespace {

// A statement that runs far longer than any test waits for, unless something stops it.
const QString endlessStatement = QStringLiteral(
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT COUNT(*) FROM n;");

// Gives each test its own temporary folder; the connection is made only on the first call to
// connection(), so a test can still check that opening a missing path creates nothing.
class SQLiteConnectionTest : public ::testing::Test {
protected:
    QString databasePath() const { return m_folder.filePath(QStringLiteral("veltora.sqlite3")); }
    SQLiteConnection &connection()
    {
        // The false flag asks for a writable connection; the read-only tests construct their own
        // with true.
        if (!m_connection)
            m_connection = std::make_unique<SQLiteConnection>(databasePath(), false);
        return *m_connection;
    }

    TemporaryFolder m_folder;
    std::unique_ptr<SQLiteConnection> m_connection;
};

// Runs work and returns the Error it throws so the test can inspect its code and message; any
// other exception passes through, and no exception at all becomes a logic_error that fails the
// test.
template<typename Error>
Error captured(const std::function<void()> &work)
{
    try {
        work();
    } catch (const Error &error) {
        return error;
    }
    throw std::logic_error("the expected error was not raised");
}

TEST_F(SQLiteConnectionTest, OpeningFailsForMissingFileOrFolderWithoutCreatingAnything)
{
    const QString missing = databasePath();
    // Constructing a temporary is enough to attempt the open; the read-only open of a missing file
    // must fail with SQLITE_CANTOPEN and leave no file behind.
    const SQLiteError readOnly = captured<SQLiteError>([&] { SQLiteConnection(missing, true); });
    EXPECT_EQ(readOnly.message(), QStringLiteral("Unable to open database at ") + missing);
    EXPECT_EQ(readOnly.code(), SQLITE_CANTOPEN);
    EXPECT_FALSE(QFile::exists(missing));

    // A writable open may create the file but not its folder, so a missing folder fails too.
    const QString inMissingFolder = m_folder.filePath(QStringLiteral("absent/veltora.sqlite3"));
    const SQLiteError write = captured<SQLiteError>([&] { SQLiteConnection(inMissingFolder, false); });
    EXPECT_EQ(write.message(), QStringLiteral("Unable to open database at ") + inMissingFolder);
}

TEST_F(SQLiteConnectionTest, ReadOnlyConnectionKeepsJournalModeAndRefusesWrites)
{
    {
        // RawDatabase closes at the end of this block, before the read-only connection opens the
        // file.
        const RawDatabase database(databasePath());
        database.execute(QStringLiteral("CREATE TABLE t (x); INSERT INTO t VALUES (1);"));
    }
    const SQLiteConnection reader(databasePath(), true);
    // A read-only connection leaves the journal mode as RawDatabase created it.
    EXPECT_EQ(reader.query(QStringLiteral("PRAGMA journal_mode;")).at(0).text(0), QStringLiteral("delete"));

    const SQLiteError error =
        captured<SQLiteError>([&] { reader.query(QStringLiteral("INSERT INTO t VALUES (?);"), {2}); });
    // Masking with 0xff takes the primary result code from SQLite's extended code.
    EXPECT_EQ(error.code() & 0xff, SQLITE_READONLY);
    EXPECT_FALSE(SQLiteConnection::isCorruptionError(error));
    EXPECT_EQ(reader.scalarInt(QStringLiteral("SELECT COUNT(*) FROM t;")), 1);
}

TEST_F(SQLiteConnectionTest, ValuesRoundTripByTheirStorageClass)
{
    // The text is 6 + 1 + 5 = 12 UTF-8 bytes, and the length of its blob cast checks that binding
    // did not stop at the NUL.
    const QString withNul = QStringLiteral("before") + QChar(u'\0') + QStringLiteral("after");
    connection().query(QStringLiteral("CREATE TABLE v (x);"));
    const std::vector<SQLiteBindable> values{
        withNul,
        QString(),
        QStringLiteral("Grüße 🙂"),
        QByteArray(),
        QByteArray("\x00\x01\xff", 3),
        std::optional<QString>(),
        1234567890.125,
        std::numeric_limits<qint64>::max(),
        std::optional<qint64>(),
        "utf8 literal",
    };
    for (const SQLiteBindable &value : values)
        connection().query(QStringLiteral("INSERT INTO v VALUES (?);"), {value});

    const std::vector<SQLiteRow> rows =
        connection().query(QStringLiteral("SELECT x, typeof(x), length(CAST(x AS BLOB)) FROM v ORDER BY rowid;"));
    ASSERT_EQ(rows.size(), values.size());
    EXPECT_EQ(rows[0].text(0), withNul);
    EXPECT_EQ(rows[0].int64(2), 12);
    // A null QString is stored as empty text, not as NULL, and an empty QByteArray as an empty
    // blob.
    EXPECT_EQ(rows[1].text(1), QStringLiteral("text"));
    EXPECT_EQ(rows[1].text(0), QString());
    EXPECT_EQ(rows[2].text(0), QStringLiteral("Grüße 🙂"));
    EXPECT_EQ(rows[3].text(1), QStringLiteral("blob"));
    EXPECT_EQ(rows[3].blob(0), QByteArray());
    EXPECT_EQ(rows[4].blob(0), QByteArray("\x00\x01\xff", 3));
    EXPECT_TRUE(rows[5].isNull(0));
    EXPECT_EQ(rows[5].optionalText(0), std::nullopt);
    EXPECT_EQ(rows[6].date(0), 1234567890.125);
    EXPECT_EQ(rows[7].int64(0), std::numeric_limits<qint64>::max());
    // The same integer read through date comes back converted to the nearest double.
    EXPECT_EQ(rows[7].date(0), static_cast<double>(std::numeric_limits<qint64>::max()));
    EXPECT_EQ(rows[8].date(0), std::nullopt);
    EXPECT_EQ(rows[9].text(0), QStringLiteral("utf8 literal"));
}

TEST_F(SQLiteConnectionTest, CancelledOrExpiredCallPreparesNothing)
{
    const QString notSQL = QStringLiteral("this is not SQL");
    const CancellationSource source;
    source.cancel();
    {
        const CancellationTokenScope scope(source.token());
        // With the token already cancelled the call throws before preparing; the SQL is invalid,
        // so preparing it would have given SQLiteError instead.
        EXPECT_THROW(connection().query(notSQL), CancellationError);
    }
    // A deadline already past stops the call the same way with QueryBudgetExceeded; the last call,
    // with neither, shows the text really fails to prepare.
    EXPECT_THROW(connection().query(notSQL, {}, BootClock::now() - 1ms), QueryBudgetExceeded);
    EXPECT_THROW(connection().query(notSQL), SQLiteError);
}

TEST_F(SQLiteConnectionTest, CancellationDuringStatementIsCancellationNotSQLiteError)
{
    // Declared const yet cancelled from inside the statement; cancel() works on a const source,
    // and the const_cast only fits it into SQLite's void pointer.
    const CancellationSource source;
    // Cancels from inside the statement, on the stepping thread, as another thread would.
    sqlite3_create_function(
        connection().handle(), "cancel_now", 0, SQLITE_UTF8, const_cast<CancellationSource *>(&source),
        [](sqlite3_context *context, int, sqlite3_value **) {
            static_cast<CancellationSource *>(sqlite3_user_data(context))->cancel();
            sqlite3_result_int(context, 1);
        },
        nullptr, nullptr);
    // The recursion never ends on its own, so the test finishes only if the cancellation made
    // inside the first row stops the statement and surfaces as CancellationError.
    const CancellationTokenScope scope(source.token());
    EXPECT_THROW(connection().query(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT cancel_now() UNION ALL SELECT i + "
                                                   "1 FROM n) SELECT COUNT(*) FROM n;")),
                 CancellationError);
}

TEST_F(SQLiteConnectionTest, DeadlineStopsLongStatementAndDropsLateRows)
{
    // The endless statement must be stopped by the 20 ms deadline rather than run on.
    EXPECT_THROW(connection().query(endlessStatement, {}, BootClock::now() + 20ms), QueryBudgetExceeded);

    // Too few instructions for the progress handler: the statement completes, late.
    sqlite3_create_function(
        connection().handle(), "pause", 0, SQLITE_UTF8, nullptr,
        [](sqlite3_context *context, int, sqlite3_value **) {
            std::this_thread::sleep_for(30ms);
            sqlite3_result_int(context, 1);
        },
        nullptr, nullptr);
    // The single call sleeps 30 ms against a 5 ms budget, so the statement finishes but past its
    // deadline, and its row must be dropped with QueryBudgetExceeded.
    EXPECT_THROW(connection().query(QStringLiteral("SELECT pause();"), {}, BootClock::now() + 5ms),
                 QueryBudgetExceeded);
    // A generous budget afterwards shows the connection still works.
    EXPECT_EQ(connection().query(QStringLiteral("SELECT 7;"), {}, BootClock::now() + 60s).at(0).int64(0), 7);
}

TEST_F(SQLiteConnectionTest, ScalarHelpersOnMissingRowsAndNull)
{
    const QString noRow = QStringLiteral("SELECT 1 WHERE 0;");
    // scalarInt needs a row, and none gives SQLITE_DONE. optionalScalarInt gives nullopt for no
    // row but 0 for a NULL value, and scalarInt also reads NULL as 0.
    const SQLiteError error = captured<SQLiteError>([&] { connection().scalarInt(noRow); });
    EXPECT_EQ(error.code(), SQLITE_DONE);
    EXPECT_EQ(error.message(), QStringLiteral("no more rows available"));
    EXPECT_EQ(SQLiteConnection::optionalScalarInt(noRow, connection().handle()), std::nullopt);
    EXPECT_EQ(SQLiteConnection::optionalScalarInt(QStringLiteral("SELECT NULL;"), connection().handle()), 0);
    EXPECT_EQ(connection().scalarInt(QStringLiteral("SELECT NULL;")), 0);

    // The static execute on a raw handle reports SQLite's own message and primary code.
    const SQLiteError executed = captured<SQLiteError>(
        [&] { SQLiteConnection::execute(QStringLiteral("DELETE FROM nowhere;"), connection().handle()); });
    EXPECT_EQ(executed.code(), SQLITE_ERROR);
    EXPECT_EQ(executed.message(), QStringLiteral("no such table: nowhere"));
}

TEST_F(SQLiteConnectionTest, TransactionCommitsOrRollsBackAndKeepsFirstError)
{
    connection().query(QStringLiteral("CREATE TABLE t (x UNIQUE);"));
    const qint64 inserted = connection().withTransaction([&] {
        connection().query(QStringLiteral("INSERT INTO t VALUES (1);"));
        return connection().scalarInt(QStringLiteral("SELECT COUNT(*) FROM t;"));
    });
    EXPECT_EQ(inserted, 1);

    // The insert of 2 succeeds before the duplicate 1 fails, so the count staying at 1 shows the
    // whole transaction was rolled back.
    const SQLiteError duplicate = captured<SQLiteError>([&] {
        connection().withTransaction([&] {
            connection().query(QStringLiteral("INSERT INTO t VALUES (2);"));
            connection().query(QStringLiteral("INSERT INTO t VALUES (1);"));
        });
    });
    EXPECT_EQ(duplicate.code(), SQLITE_CONSTRAINT_UNIQUE);
    EXPECT_EQ(connection().scalarInt(QStringLiteral("SELECT COUNT(*) FROM t;")), 1);

    // The body ends the transaction itself, so the wrapper's rollback fails; the body's
    // error must still be the one that surfaces.
    EXPECT_THROW(connection().withTransaction([&] {
        connection().query(QStringLiteral("ROLLBACK;"));
        throw QueryBudgetExceeded();
    }),
                 QueryBudgetExceeded);
    EXPECT_EQ(connection().scalarInt(QStringLiteral("SELECT COUNT(*) FROM t;")), 1);
}

TEST_F(SQLiteConnectionTest, StatementBindsAndStepsItself)
{
    connection().query(QStringLiteral("CREATE TABLE t (a, b);"));
    SQLiteStatement insert(connection(), QStringLiteral("INSERT INTO t VALUES (?, ?);"));
    insert.bind(1, std::optional<QString>());
    insert.bind(2, 2.5);
    // The statement has two parameters, numbered from 1, so index 3 is out of range.
    const SQLiteError outOfRange = captured<SQLiteError>([&] { insert.bind(3, 1); });
    EXPECT_EQ(outOfRange.code(), SQLITE_RANGE);
    insert.run();
    // a IS NULL yields the integer 1, showing the empty optional bound NULL.
    EXPECT_EQ(connection().query(QStringLiteral("SELECT a IS NULL, b FROM t;")).at(0).values,
              (std::vector<SQLiteValue>{qint64(1), 2.5}));
    const SQLiteError prepare =
        captured<SQLiteError>([&] { SQLiteStatement(connection(), QStringLiteral("SELECT FROM;")); });
    EXPECT_EQ(prepare.code(), SQLITE_ERROR);
}

TEST_F(SQLiteConnectionTest, CachedStatementsRunAgainWithFreshBindingsAfterAnyEnd)
{
    connection().query(QStringLiteral("CREATE TABLE t (x UNIQUE, y);"));
    const QString insert = QStringLiteral("INSERT INTO t VALUES (?, ?);");
    const QString select = QStringLiteral("SELECT x, y FROM t WHERE x >= ? ORDER BY x;");
    connection().cachedQuery(insert, {1, QStringLiteral("one")});
    // Nothing of the first binding stays: the second leaves y unbound, so NULL.
    connection().cachedQuery(QStringLiteral("INSERT INTO t (x) VALUES (?);"), {2});
    connection().cachedQuery(insert, {3, QStringLiteral("three")});
    // The cached insert fails on the duplicate key and must still work for the next row, 4.
    const SQLiteError duplicate = captured<SQLiteError>([&] { connection().cachedQuery(insert, {3, 3}); });
    EXPECT_EQ(duplicate.code(), SQLITE_CONSTRAINT_UNIQUE);
    connection().cachedQuery(insert, {4, QStringLiteral("four")});

    // A run stopped by cancellation leaves the statement ready for the next.
    {
        CancellationSource source;
        const CancellationTokenScope scope(source.token());
        source.cancel();
        EXPECT_THROW(connection().cachedQuery(select, {0}), CancellationError);
    }
    // After the cancelled run the select works again: x >= 3 matches 3 and 4.
    EXPECT_EQ(connection().cachedQuery(select, {3}).size(), 2u);
    const std::vector<SQLiteRow> rows = connection().cachedQuery(select, {0});
    ASSERT_EQ(rows.size(), 4u);
    // Row 1 is x = 2, whose y was never bound and reads back as monostate, the NULL value.
    EXPECT_EQ(rows[1].values, (std::vector<SQLiteValue> {qint64(2), std::monostate()}));
    EXPECT_EQ(rows[3].values, (std::vector<SQLiteValue> {qint64(4), QStringLiteral("four")}));

    // More texts than are kept: the oldest are prepared again when they come back.
    for (int value = 10; value < 60; ++value)
        connection().cachedQuery(QStringLiteral("SELECT ? + %1;").arg(value), {1});
    // The 50 new texts pushed the select out of the cache, so it is prepared again; x >= 4 matches
    // only 4.
    EXPECT_EQ(connection().cachedQuery(select, {4}).size(), 1u);
    connection().close();
    // After close, even a text still cached throws SQLiteError rather than running.
    EXPECT_THROW(connection().cachedQuery(select, {0}), SQLiteError);
}

TEST(SQLiteCorruption, CorruptionCodesAreRecognisedByPrimaryCode)
{
    // Extended codes count by their primary code, so SQLITE_CORRUPT_VTAB is corruption; an error
    // without an SQLite code, a cancellation and a budget error are not.
    EXPECT_TRUE(SQLiteConnection::isCorruptionError(SQLiteError::sqlite(SQLITE_CORRUPT, QStringLiteral("x"))));
    EXPECT_TRUE(SQLiteConnection::isCorruptionError(SQLiteError::sqlite(SQLITE_NOTADB, QStringLiteral("x"))));
    EXPECT_TRUE(SQLiteConnection::isCorruptionError(SQLiteError::sqlite(SQLITE_CORRUPT_VTAB, QStringLiteral("x"))));
    EXPECT_FALSE(SQLiteConnection::isCorruptionError(SQLiteError::sqlite(SQLITE_ERROR, QStringLiteral("x"))));
    EXPECT_FALSE(SQLiteConnection::isCorruptionError(SQLiteError::message(QStringLiteral("x"))));
    EXPECT_FALSE(SQLiteConnection::isCorruptionError(CancellationError()));
    EXPECT_FALSE(SQLiteConnection::isCorruptionError(QueryBudgetExceeded()));
}

}
