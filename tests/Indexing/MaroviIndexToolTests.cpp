#include "Common/RefusedFileLocks.h"
#include "Common/TemporaryFolder.h"
#include "FailingDiskFileSystem.h"

#include "Model/MaroviError.h"
#include "Store/DataFolderLock.h"
#include "Store/SQLiteIndexStore.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>

#include <sys/resource.h>

namespace {

const QString indexTool = QStringLiteral(MAROVI_INDEX_TOOL_EXECUTABLE);

struct ToolRun {
    QProcess::ExitStatus status = QProcess::NormalExit;
    int code = 0;
    QByteArray output;
    QByteArray errors;
};

// marovi-index over a folder with one note, into data; childSetup runs in the child before
// the tool starts, which has environment when one is given.
ToolRun runTool(const TemporaryFolder &folder, const QString &data, std::function<void()> childSetup = {},
                const std::optional<QProcessEnvironment> &environment = std::nullopt)
{
    folder.write(QStringLiteral("root/note.txt"), "Minutes of the meeting.\n");
    QProcess tool;
    if (environment)
        tool.setProcessEnvironment(*environment);
    if (childSetup)
        tool.setChildProcessModifier(childSetup);
    tool.start(indexTool, {QStringLiteral("--data"), data, QStringLiteral("--quiet"), folder.filePath(QStringLiteral("root"))});
    EXPECT_TRUE(tool.waitForStarted());
    // However long a loaded machine takes: the test's own time limit still stands.
    EXPECT_TRUE(tool.waitForFinished(-1));
    return {tool.exitStatus(), tool.exitCode(), tool.readAllStandardOutput(), tool.readAllStandardError()};
}

// The sentence a write store at data refuses to open with.
QString openingFailure(const QString &data)
{
    try {
        SQLiteIndexStore(data + QStringLiteral("/veltora.sqlite3"), false);
    } catch (const MaroviError &error) {
        return error.message();
    }
    ADD_FAILURE() << "the store opened at " << data.toStdString();
    return {};
}

TEST(MaroviIndexToolTest, ADataFolderThatAnotherInstanceUsesEndsTheRunWithTheSentence)
{
    const TemporaryFolder folder;
    const QString data = folder.filePath(QStringLiteral("data"));
    const SQLiteIndexStore running(data + QStringLiteral("/veltora.sqlite3"), false);

    const ToolRun run = runTool(folder, data);

    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.errors, (DataFolderLock::inUseMessage(data) + u'\n').toUtf8());
    EXPECT_EQ(run.output, QByteArray());
    EXPECT_EQ(running.indexedDocumentCount(), 0);
}

TEST(MaroviIndexToolTest, AStoreThatCannotOpenEndsTheRunWithItsSentenceInsteadOfAborting)
{
    const TemporaryFolder folder;

    const QString file = folder.write(QStringLiteral("data-is-a-file"), "x");
    const ToolRun onAFile = runTool(folder, file);
    EXPECT_EQ(onAFile.status, QProcess::NormalExit);
    EXPECT_EQ(onAFile.code, 1);
    EXPECT_EQ(onAFile.errors, (openingFailure(file) + u'\n').toUtf8());

    // No write reaches the disk: SQLite fails the store's first one, as on a disk that
    // has no room left for it.
    const QString refused = folder.filePath(QStringLiteral("data-on-a-refusing-disk"));
    QString expected;
    {
        FailingDiskFileSystem disk;
        disk.failWrites(SQLITE_IOERR_WRITE);
        expected = openingFailure(refused);
    }
    ASSERT_TRUE(QDir(refused).removeRecursively());
    const ToolRun onARefusingDisk = runTool(folder, refused, [] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit nothing {0, 0};
        ::setrlimit(RLIMIT_FSIZE, &nothing);
    });
    EXPECT_EQ(onARefusingDisk.status, QProcess::NormalExit);
    EXPECT_EQ(onARefusingDisk.code, 1);
    EXPECT_EQ(onARefusingDisk.errors, (expected + u'\n').toUtf8());
}

// The sentence comes at once, where SQLite, reading the refused lock as another process's,
// would wait out its busy time-out and say "database is locked"; with flock alone refused
// the run indexes without the folder's lock.
TEST(MaroviIndexToolTest, ADataFolderOnAFileSystemWithoutLocksEndsTheRunWithTheSentenceThatSaysWhatToDo)
{
    const TemporaryFolder folder;
    const QString data = folder.filePath(QStringLiteral("data"));

    const ToolRun withoutLocks = runTool(folder, data, {}, refusingFileLocks(QStringLiteral("flock,record")));
    EXPECT_EQ(withoutLocks.status, QProcess::NormalExit);
    EXPECT_EQ(withoutLocks.code, 1);
    EXPECT_EQ(withoutLocks.errors, (DataFolderLock::noFileLocksMessage(data) + u'\n').toUtf8());
    EXPECT_EQ(withoutLocks.output, QByteArray());

    const ToolRun withoutFlock = runTool(folder, data, {}, refusingFileLocks(QStringLiteral("flock")));
    EXPECT_EQ(withoutFlock.status, QProcess::NormalExit);
    EXPECT_EQ(withoutFlock.code, 0) << withoutFlock.errors.toStdString();
    EXPECT_TRUE(withoutFlock.output.contains("\"indexed\":1,")) << withoutFlock.output.toStdString();
}

} // namespace
