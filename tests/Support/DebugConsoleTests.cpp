/*
 * Tests the debug log: DebugConsole keeps the newest 500 entries in memory and, while the
 * persist-logs preference is on, passes each entry to a DebugLogFileWriter, which formats lines
 * and writes them through DebugLogFile into a logs folder that keeps one rotated previous file.
 * The fixture builds preferences and a writer over a scratch folder, and fileLines flushes the
 * writer before reading so every queued line is on disk. The tests cover level texts, line format,
 * the entry cap, switching file output, rotation at launch and past the limit, clearing, logging
 * from another thread, writer destruction and unusable folders.
 */
#include "Support/DebugConsole.h"

#include "Common/TemporaryFolder.h"
#include "Model/AppPreferences.h"
#include "Support/DebugLogFile.h"
#include "Support/DebugLogFileWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <thread>

#include <sys/stat.h>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A console over a real settings file and a real log folder in a scratch folder.
class DebugConsoleTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    // Members initialise in declaration order, so folder exists before the paths and the writer
    // that use it.
    AppPreferences preferences{folder.filePath(QStringLiteral("settings.json"))};
    QString logs = folder.filePath(QStringLiteral("logs"));
    QString logFile = logs + QStringLiteral("/veltora.log");
    std::shared_ptr<DebugLogFileWriter> writer =
        std::make_shared<DebugLogFileWriter>(logs, DebugLogFileWriter::standardRotationLimit);

    QList<QByteArray> fileLines()
    {
        writer->flush();
        QList<QByteArray> lines = readFile(logFile).split('\n');
        // Drops the empty piece that follows the final newline.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
};

} // namespace

TEST(DebugLogLevelTest, textsRoundTripExactly)
{
    for (const DebugLogLevel level :
         {DebugLogLevel::info, DebugLogLevel::success, DebugLogLevel::warning, DebugLogLevel::error})
        EXPECT_EQ(fromString<DebugLogLevel>(toString(level)), level);
    EXPECT_EQ(toString(DebugLogLevel::success), QStringLiteral("success"));
    // Matching is exact and case-sensitive; empty and unknown texts give nullopt.
    for (const char *other : {"Info", "ERROR", "", "debug"})
        EXPECT_EQ(fromString<DebugLogLevel>(QString::fromLatin1(other)), std::nullopt) << other;
}

TEST(DebugLogFileWriterTest, lineFormat)
{
    const QDateTime time(QDate(2024, 3, 5), QTime(7, 8, 9, 45), Qt::LocalTime);
    // A line is the local date, the time with milliseconds, the level in brackets, then the
    // message as UTF-8 with inner newlines kept and one newline added; the "2024-03-05
    // 07:08:09.045 " prefix is 24 characters, which is why later tests use mid(24).
    EXPECT_EQ(DebugLogFileWriter::formatLine(DebugLogLevel::warning, QStringLiteral("two\nlines ü"), time),
              QByteArray("2024-03-05 07:08:09.045 [warning] two\nlines \xc3\xbc\n"));
    const QDateTime afternoon(QDate(999, 12, 31), QTime(23, 59, 59, 999), Qt::LocalTime);
    // The year is zero-padded to four digits, and an empty message still leaves the space after
    // the level.
    EXPECT_EQ(DebugLogFileWriter::formatLine(DebugLogLevel::error, QString(), afternoon),
              QByteArray("0999-12-31 23:59:59.999 [error] \n"));
    // The logs folder sits beside the database file, in the same directory.
    EXPECT_EQ(DebugLogFileWriter::directoryBesideDatabase(QStringLiteral("/data/Veltora/veltora.sqlite3")),
              QStringLiteral("/data/Veltora/logs"));
}

TEST_F(DebugConsoleTest, keepsTheNewest500Entries)
{
    // With no writer the console keeps entries in memory only.
    DebugConsole console(nullptr, preferences);
    int changes = 0;
    QObject::connect(&console, &DebugConsole::entriesChanged, [&] { ++changes; });
    for (int index = 0; index < 500; ++index)
        console.log(QString::number(index), index % 2 ? DebugLogLevel::error : DebugLogLevel::info);
    EXPECT_EQ(changes, 500);
    EXPECT_EQ(console.entries().size(), 500);
    EXPECT_EQ(console.entries().first().message, QStringLiteral("0"));

    console.log(QStringLiteral("500"), DebugLogLevel::success);
    // The entry that overflows the cap raises entriesChanged twice, taking the count from 500 to
    // 502.
    EXPECT_EQ(changes, 502);
    ASSERT_EQ(console.entries().size(), 500);
    // Entry "0" is dropped; "1" was logged as an error because its index is odd.
    EXPECT_EQ(console.entries().first().message, QStringLiteral("1"));
    EXPECT_EQ(console.entries().first().level, DebugLogLevel::error);
    EXPECT_EQ(console.entries().last().message, QStringLiteral("500"));
    EXPECT_EQ(console.entries().last().level, DebugLogLevel::success);
    EXPECT_NE(console.entries().first().id, console.entries().last().id);
}

TEST_F(DebugConsoleTest, settingTurnsFileOutputOnAndOff)
{
    DebugConsole console(writer, preferences);
    // Logged while the setting is absent, so it reaches memory but not the file.
    console.log(QStringLiteral("while absent"));
    preferences.setBool(QString::fromLatin1(DebugConsole::persistLogsKey), true);
    console.log(QStringLiteral("first\nsecond"), DebugLogLevel::warning);
    console.log(QStringLiteral("done"), DebugLogLevel::success);
    preferences.setBool(QString::fromLatin1(DebugConsole::persistLogsKey), false);
    console.log(QStringLiteral("while off"));

    const QList<QByteArray> lines = fileLines();
    ASSERT_EQ(lines.size(), 4);
    const QRegularExpression time(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )"));
    EXPECT_TRUE(time.match(QString::fromUtf8(lines[0])).hasMatch()) << lines[0].toStdString();
    // The session line comes first, ahead of every logged entry.
    EXPECT_EQ(lines[0].mid(24), QByteArray("[info] --- session started ---"));
    EXPECT_EQ(lines[1].mid(24), QByteArray("[warning] first"));
    // The second line of a multi-line message is written without a timestamp or level.
    EXPECT_EQ(lines[2], QByteArray("second"));
    EXPECT_EQ(lines[3].mid(24), QByteArray("[success] done"));
    // Memory keeps every entry, whatever the setting was when it was logged.
    EXPECT_EQ(console.entries().size(), 4);
}

TEST_F(DebugConsoleTest, logPastFiveMillionBytesAtLaunchIsRotatedBeforeTheSessionLine)
{
    // One byte past standardRotationLimit, so the file counts as over the limit at launch.
    const QByteArray previous(DebugLogFileWriter::standardRotationLimit + 1, 'x');
    folder.write(QStringLiteral("logs/veltora.log"), previous);
    // Constructing the console alone writes the session line, and the oversized file is rotated
    // first.
    DebugConsole console(writer, preferences);
    const QList<QByteArray> lines = fileLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].mid(24), QByteArray("[info] --- session started ---"));
    // The old contents move to veltora.log.1 unchanged.
    EXPECT_TRUE(readFile(logs + QStringLiteral("/veltora.log.1")) == previous);
}

TEST_F(DebugConsoleTest, clearDeletesBothFilesWhateverTheSetting)
{
    DebugConsole console(writer, preferences);
    console.log(QStringLiteral("kept in memory only"));
    writer->flush();
    // Seeds a rotated file so the test can show that clear removes it as well.
    folder.write(QStringLiteral("logs/veltora.log.1"), "older\n");
    // The constructor's session line created the log file even though the setting is off.
    ASSERT_TRUE(QFile::exists(logFile));

    console.clear();
    writer->flush();
    EXPECT_TRUE(console.entries().isEmpty());
    EXPECT_FALSE(QFile::exists(logFile));
    EXPECT_FALSE(QFile::exists(logs + QStringLiteral("/veltora.log.1")));

    preferences.setBool(QString::fromLatin1(DebugConsole::persistLogsKey), true);
    console.log(QStringLiteral("after clear"));
    const QList<QByteArray> lines = fileLines();
    ASSERT_EQ(lines.size(), 1);
    // Clearing writes no new session line; the next entry is the file's first line.
    EXPECT_EQ(lines[0].mid(24), QByteArray("[info] after clear"));
}

TEST_F(DebugConsoleTest, logFromAnotherThreadArrivesOnTheConsolesThread)
{
    DebugConsole console(nullptr, preferences);
    // An entry logged from another thread is queued to the console's thread and only appears once
    // that thread processes its events.
    std::thread([&] { console.log(QStringLiteral("from a worker")); }).join();
    EXPECT_TRUE(console.entries().isEmpty());
    QCoreApplication::processEvents();
    ASSERT_EQ(console.entries().size(), 1);
    EXPECT_EQ(console.entries().first().message, QStringLiteral("from a worker"));
}

TEST_F(DebugConsoleTest, destroyingTheWriterWritesEveryQueuedLine)
{
    for (int index = 0; index < 2000; ++index)
        writer->append(DebugLogLevel::info, QString::number(index), QDateTime::currentDateTime());
    // Dropping the last owner destroys the writer, which writes every queued line before the file
    // is read.
    writer.reset();
    const QList<QByteArray> lines = readFile(logFile).split('\n');
    // 2000 lines plus the empty piece after the final newline.
    ASSERT_EQ(lines.size(), 2001);
    EXPECT_EQ(lines[0].mid(24), QByteArray("[info] 0"));
    EXPECT_EQ(lines[1999].mid(24), QByteArray("[info] 1999"));
}

TEST(DebugLogFileTest, rotatesOnlyOncePastTheLimit)
{
    TemporaryFolder folder;
    const QString logs = folder.filePath(QStringLiteral("logs"));
    folder.write(QStringLiteral("logs/veltora.log"), QByteArray(50, 'a'));
    folder.write(QStringLiteral("logs/veltora.log.1"), "oldest\n");
    // The limit is 50 bytes, and the current file already holds exactly 50.
    DebugLogFile file(logs, 50);

    // Exactly at the limit: one more line before rotating.
    file.write("b\n");
    // A file at the limit, not past it, takes one more line, reaching 52 bytes.
    EXPECT_EQ(readFile(file.currentPath()), QByteArray(50, 'a') + "b\n");
    EXPECT_EQ(readFile(file.previousPath()), QByteArray("oldest\n"));

    // Now past the limit, the file is rotated before this line, replacing the older .1 file.
    file.write("c\n");
    EXPECT_EQ(readFile(file.previousPath()), QByteArray(50, 'a') + "b\n");
    EXPECT_EQ(readFile(file.currentPath()), QByteArray("c\n"));
}

TEST(DebugLogFileTest, fileAlreadyPastTheLimitRotatesBeforeTheFirstLine)
{
    TemporaryFolder folder;
    folder.write(QStringLiteral("logs/veltora.log"), QByteArray(60, 'a'));
    DebugLogFile file(folder.filePath(QStringLiteral("logs")), 50);
    file.write("first\n");
    EXPECT_EQ(readFile(file.previousPath()), QByteArray(60, 'a'));
    EXPECT_EQ(readFile(file.currentPath()), QByteArray("first\n"));
}

TEST(DebugLogFileTest, unusableFolderDropsLinesAndRecovers)
{
    TemporaryFolder folder;
    const QString logs = folder.filePath(QStringLiteral("logs"));
    // A plain file named logs stops the folder from being created, so this line is dropped without
    // an error.
    folder.write(QStringLiteral("logs"), "a file where the folder belongs");
    DebugLogFile file(logs, 1000);
    file.write("lost\n");
    ASSERT_TRUE(QFile::remove(logs));

    // A FIFO in the file's place must not block the writer's thread.
    ASSERT_TRUE(QDir().mkpath(logs));
    // Opening a FIFO for writing would wait for a reader, so the writer must not block on this
    // one.
    ASSERT_EQ(::mkfifo(QFile::encodeName(file.currentPath()).constData(), 0600), 0);
    file.write("lost too\n");
    ASSERT_TRUE(QFile::remove(file.currentPath()));

    // Once the obstacle is gone, writing works again without recreating the DebugLogFile.
    file.write("kept\n");
    EXPECT_EQ(readFile(file.currentPath()), QByteArray("kept\n"));
}
