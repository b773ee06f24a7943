/*
 * Tests OutlookMessageDatabase::mailRow against fixture databases built with RawDatabase. It must
 * find the Mail row whose PathToDataFile matches and read NULL columns as empty text and zero. It
 * must return nothing rather than throw for files it can't use, for a table locked by another
 * connection and for a cancelled lookup. The unusable-file cases also check that the lookup leaves
 * the file's bytes alone and creates no journal or WAL file.
 */
#include "Common/TemporaryFolder.h"
#include "Model/QtPrinters.h"
#include "RawDatabase.h"

#include "Store/OutlookMessageDatabase.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

const QString messagePath = QStringLiteral("Messages/0T/0B/0M/message.olk15Message");

const QString mailTable = QStringLiteral(
    "CREATE TABLE Mail (Record_RecordID INTEGER PRIMARY KEY, PathToDataFile TEXT, Message_NormalizedSubject TEXT, "
    "Message_SenderList TEXT, Message_DisplayTo TEXT, Message_TimeSent REAL, Message_Preview TEXT);");

// Runs the schema and the optional rows, then closes its connection when database goes out of
// scope at return, so the lookup meets a file no other connection holds open.
QString outlookDatabase(const TemporaryFolder &folder, const QString &schema, const QString &rows = QString())
{
    const QString path = folder.filePath(QStringLiteral("Outlook.sqlite"));
    const RawDatabase database(path);
    database.execute(schema);
    if (!rows.isEmpty())
        database.execute(rows);
    return path;
}

// Whole-file bytes, compared before and after a lookup to show it wrote nothing; empty when the
// file can't be opened.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The cancellation callback always answers false, so these lookups run to the end.
std::optional<OutlookMessageDatabase::MailRow> lookUp(const QString &databasePath,
                                                      const QString &pathToDataFile = messagePath)
{
    return OutlookMessageDatabase::mailRow(databasePath, pathToDataFile, [] { return false; });
}

} // namespace

TEST(OutlookMessageDatabase, ReadsTheRowOfTheMessageFile)
{
    const TemporaryFolder folder;
    // A decoy row comes first, so the lookup must filter by path. The accented subject checks that
    // text comes back decoded as UTF-8, and the fractional time checks that REAL values are read
    // exactly.
    const QString path = outlookDatabase(
        folder, mailTable,
        QStringLiteral("INSERT INTO Mail (PathToDataFile, Message_NormalizedSubject, Message_SenderList, "
                       "Message_DisplayTo, Message_TimeSent, Message_Preview) VALUES "
                       "('Messages/other.olk15Message', 'Other', 'x', 'y', 1, 'z'), "
                       "('%1', 'Quarterly caf\u00E9', 'Ann <ann@example.com>', 'Bob; Carol', 725846400.5, 'Short "
                       "preview');")
            .arg(messagePath));
    const std::optional<OutlookMessageDatabase::MailRow> row = lookUp(path);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->subject, QStringLiteral("Quarterly café"));
    EXPECT_EQ(row->sender, QStringLiteral("Ann <ann@example.com>"));
    EXPECT_EQ(row->recipients, QStringLiteral("Bob; Carol"));
    EXPECT_EQ(row->timeSent, 725846400.5);
    EXPECT_EQ(row->preview, QStringLiteral("Short preview"));

    // A path with no row gives nothing, not an error.
    EXPECT_FALSE(lookUp(path, QStringLiteral("Messages/unknown.olk15Message")));
}

TEST(OutlookMessageDatabase, NullColumnsReadAsEmptyAndZero)
{
    const TemporaryFolder folder;
    const QString path = outlookDatabase(
        folder, mailTable, QStringLiteral("INSERT INTO Mail (PathToDataFile) VALUES ('%1');").arg(messagePath));
    const std::optional<OutlookMessageDatabase::MailRow> row = lookUp(path);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->subject.isEmpty());
    EXPECT_TRUE(row->sender.isEmpty());
    EXPECT_TRUE(row->recipients.isEmpty());
    EXPECT_EQ(row->timeSent, 0);
    EXPECT_TRUE(row->preview.isEmpty());
}

// Whatever the file holds, the answer is a row or nothing: never an error, never a write.
TEST(OutlookMessageDatabase, AnUntrustedFileGivesNothingRatherThanFailing)
{
    const QString insert
        = QStringLiteral("INSERT INTO Mail (PathToDataFile, Message_NormalizedSubject) VALUES ('%1', 's');")
              .arg(messagePath);
    // Each case is a file the lookup must refuse: no Mail table, a Mail table without the columns
    // it selects, a Mail view over another table, and a 5,000,000-byte preview value.
    const struct {
        const char *label;
        QString schema;
        QString rows;
    } cases[] = {
        {"no Mail table", QStringLiteral("CREATE TABLE Other (x);"), QString()},
        {"a column missing", QStringLiteral("CREATE TABLE Mail (PathToDataFile TEXT, Message_NormalizedSubject TEXT);"),
            insert},
        // Views are off: Mail must be Outlook's table, not a query of the file's choosing.
        {"Mail is a view",
            QStringLiteral(
                "CREATE TABLE Real (PathToDataFile TEXT, Message_NormalizedSubject TEXT, Message_SenderList TEXT, "
                "Message_DisplayTo TEXT, Message_TimeSent REAL, Message_Preview TEXT); CREATE VIEW Mail AS "
                "SELECT * FROM Real;"),
            QStringLiteral("INSERT INTO Real (PathToDataFile) VALUES ('%1');").arg(messagePath)},
        {"a value beyond the length limit", mailTable,
            QStringLiteral("INSERT INTO Mail (PathToDataFile, Message_Preview) VALUES ('%1', zeroblob(5000000));")
                .arg(messagePath)},
    };
    // A fresh folder per case keeps one case's files from affecting the next.
    for (const auto &example : cases) {
        const TemporaryFolder folder;
        const QString path = outlookDatabase(folder, example.schema, example.rows);
        const QByteArray before = contents(path);
        EXPECT_FALSE(lookUp(path)) << example.label;
        EXPECT_EQ(contents(path), before) << example.label;
        EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal"))) << example.label;
        EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal"))) << example.label;
    }

    const TemporaryFolder folder;
    // Plain text and a missing path also give nothing, and the attempt must not create the missing
    // file.
    EXPECT_FALSE(lookUp(folder.write(QStringLiteral("Outlook.sqlite"), "not a database at all, just text")));
    EXPECT_FALSE(lookUp(folder.filePath(QStringLiteral("missing.sqlite"))));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("missing.sqlite"))));
}

TEST(OutlookMessageDatabase, ADatabaseLockedByOutlookIsWaitedForThenGivenUp)
{
    const TemporaryFolder folder;
    const QString path = outlookDatabase(
        folder, mailTable, QStringLiteral("INSERT INTO Mail (PathToDataFile) VALUES ('%1');").arg(messagePath));
    // A second connection holds an exclusive lock while the lookup runs, as another program
    // writing the file would; after COMMIT the same lookup finds the row.
    const RawDatabase outlook(path);
    outlook.execute(QStringLiteral("BEGIN EXCLUSIVE;"));
    EXPECT_FALSE(lookUp(path));
    outlook.execute(QStringLiteral("COMMIT;"));
    EXPECT_TRUE(lookUp(path));
}

// Cancelled before the lookup, or while its query scans a long table for the last row.
TEST(OutlookMessageDatabase, ACancelledLookupGivesNothing)
{
    const TemporaryFolder folder;
    // 10,000 decoy rows come before the target, so the scan for it runs long enough to be asked
    // about cancellation more than once.
    const QString path = outlookDatabase(
        folder, mailTable,
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                       "INSERT INTO Mail (PathToDataFile) SELECT 'Messages/' || i FROM n; "
                       "INSERT INTO Mail (PathToDataFile) VALUES ('%1');")
            .arg(messagePath));
    // First shows the row is found when nothing cancels, so the two failures below come from
    // cancellation alone.
    ASSERT_TRUE(lookUp(path));
    EXPECT_FALSE(OutlookMessageDatabase::mailRow(path, messagePath, [] { return true; }));
    // The counting callback answers false on its first call and true from the second, so the
    // lookup gets past its first check and must notice the cancellation at a later one.
    int questions = 0;
    EXPECT_FALSE(OutlookMessageDatabase::mailRow(path, messagePath, [&questions] { return ++questions > 1; }));
}
