#include "Common/RefusedFileLocks.h"
#include "Common/TemporaryFolder.h"
#include "Model/PosixError.h"
#include "Model/SQLiteError.h"
#include "Store/DataFolderLock.h"
#include "Store/SQLiteIndexStore.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include <fcntl.h>

namespace {

const QString openProcess = QStringLiteral(MAROVI_STORE_OPEN_PROCESS_EXECUTABLE);

class DataFolderLockTest : public ::testing::Test {
protected:
    QString dataFolder() const { return m_folder.filePath(QStringLiteral("data")); }
    QString databasePath() const { return dataFolder() + QStringLiteral("/veltora.sqlite3"); }

    // Another process opens the write store and keeps it until its input ends or it is
    // killed; returns once it has opened.
    void startHolder(QProcess &holder) const
    {
        holder.start(openProcess, {databasePath()});
        ASSERT_TRUE(holder.waitForStarted());
        // However long a loaded machine takes: the test's own time limit still stands.
        while (!holder.canReadLine())
            ASSERT_TRUE(holder.waitForReadyRead(-1)) << "the holder ended before it opened the store";
        ASSERT_EQ(holder.readLine(), "opened\n");
    }

    // What another process says when it tries to open the write store and is refused;
    // nothing when it opens.
    std::optional<QByteArray> refusalToAnotherProcess() const
    {
        QProcess other;
        other.start(openProcess, {databasePath()});
        EXPECT_TRUE(other.waitForStarted());
        other.closeWriteChannel();
        EXPECT_TRUE(other.waitForFinished(-1));
        const QByteArray output = other.readAllStandardOutput();
        if (other.exitStatus() == QProcess::NormalExit && other.exitCode() == 0 && output == "opened\n")
            return std::nullopt;
        EXPECT_EQ(other.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(other.exitCode(), 1);
        return output;
    }

    QByteArray sentence() const
    {
        return (QStringLiteral("Another running Marovi is using the data folder ") + dataFolder()
                + QStringLiteral(". Quit it, then try again.\n"))
            .toUtf8();
    }

    // The console's line for a folder opened without its lock, flock having failed with code.
    QString withoutLockNotice(int code) const
    {
        return QStringLiteral("The file system of the data folder %1 refuses locks: %2. Marovi opened the folder "
                              "without its lock and cannot tell whether another Marovi is using it.")
            .arg(dataFolder(), QString::fromLocal8Bit(std::strerror(code)));
    }

    TemporaryFolder m_folder;
};

// While it lives, every claim on a data folder takes its lock by call, as on a file system
// whose locks behave otherwise than the test machine's.
class LockCallStandIn {
public:
    explicit LockCallStandIn(DataFolderLock::LockCall call)
        : m_replaced(DataFolderLock::exchangeLockCall(call))
    {
    }
    ~LockCallStandIn() { DataFolderLock::exchangeLockCall(m_replaced); }
    LockCallStandIn(const LockCallStandIn &) = delete;
    LockCallStandIn &operator=(const LockCallStandIn &) = delete;

private:
    DataFolderLock::LockCall m_replaced;
};

// NFS and CIFS take a flock as an exclusive lock on the file's bytes, which only a
// descriptor open for writing may hold.
int byteRangeWriteLock(int descriptor)
{
    struct flock bytes {};
    bytes.l_type = F_WRLCK;
    bytes.l_whence = SEEK_SET;
    return ::fcntl(descriptor, F_SETLK, &bytes) == 0 ? 0 : errno;
}

std::atomic<int> lockFailure {0};

int failingLock(int)
{
    return lockFailure.load();
}

TEST_F(DataFolderLockTest, ASecondInstanceIsRefusedWithASentenceThatNamesTheFolderWhileAStoreOfTheFirstLives)
{
    auto first = std::make_unique<SQLiteIndexStore>(databasePath(), false);
    // The stores of one process share the folder, and one of them going keeps it locked.
    auto second = std::make_unique<SQLiteIndexStore>(databasePath(), false);
    first.reset();
    EXPECT_EQ(refusalToAnotherProcess(), sentence());

    second.reset();
    EXPECT_EQ(refusalToAnotherProcess(), std::nullopt);
}

TEST_F(DataFolderLockTest, AFolderLockedByAProcessThatDiedIsFreeAgain)
{
    QProcess holder;
    startHolder(holder);
    try {
        SQLiteIndexStore(databasePath(), false);
        ADD_FAILURE() << "opened beside another instance";
    } catch (const SQLiteError &error) {
        EXPECT_EQ(error.message(), DataFolderLock::inUseMessage(dataFolder()));
    }

    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(-1));
    const SQLiteIndexStore store(databasePath(), false);
    EXPECT_EQ(store.indexedDocumentCount(), 0);
}

TEST_F(DataFolderLockTest, TheWriteStoreOpensWhereTheFileSystemLocksTheLockFilesBytesAsNFSDoes)
{
    const LockCallStandIn nfs(&byteRangeWriteLock);
    const SQLiteIndexStore store(databasePath(), false);
    EXPECT_EQ(store.indexedDocumentCount(), 0);
    EXPECT_EQ(store.dataFolderLockNotice(), QString());
}

// A file system that keeps no locks at all opens without the lock and says why; every other
// failure keeps the index closed.
TEST_F(DataFolderLockTest, AFileSystemWithoutLocksOpensWithANoticeAndAnyOtherFailureRefuses)
{
    enum class Outcome { opensWithoutLock, inUse, fails };
    const struct {
        const char *name;
        int code;
        Outcome outcome;
    } cases[] = {
        {"no locks available (NFS without its lock service)", ENOLCK, Outcome::opensWithoutLock},
        {"locks not supported", EOPNOTSUPP, Outcome::opensWithoutLock},
        {"no lock call at all", ENOSYS, Outcome::opensWithoutLock},
        {"held by another process", EWOULDBLOCK, Outcome::inUse},
        {"an input or output error", EIO, Outcome::fails},
    };
    const LockCallStandIn refusing(&failingLock);
    for (const auto &example : cases) {
        SCOPED_TRACE(example.name);
        lockFailure = example.code;
        std::unique_ptr<SQLiteIndexStore> store;
        try {
            store = std::make_unique<SQLiteIndexStore>(databasePath(), false);
            EXPECT_EQ(example.outcome, Outcome::opensWithoutLock);
        } catch (const SQLiteError &error) {
            EXPECT_EQ(example.outcome, Outcome::inUse);
            EXPECT_EQ(error.message(), DataFolderLock::inUseMessage(dataFolder()));
        } catch (const PosixError &error) {
            EXPECT_EQ(example.outcome, Outcome::fails);
            EXPECT_EQ(error.code(), example.code);
        }
        if (!store)
            continue;
        EXPECT_EQ(store->indexedDocumentCount(), 0);
        EXPECT_EQ(store->dataFolderLockNotice(), withoutLockNotice(example.code));
    }
}

// Where the record locks SQLite takes are refused too, no connection could lock the index:
// the folder is refused with the sentence that says what to do, and not with "database is
// locked" after SQLite's busy time-out, as if another Marovi held it. Where they are kept,
// the folder opens without its lock as above.
TEST_F(DataFolderLockTest, AFileSystemWithoutRecordLocksRefusesTheFolderWithASentenceThatSaysWhatToDo)
{
    const QByteArray noFileLocks = (DataFolderLock::noFileLocksMessage(dataFolder()) + u'\n').toUtf8();
    const struct {
        const char *name;
        const char *refused;
        int exitCode;
        QByteArray output;
    } cases[] = {
        {"neither flock nor record locks (NFS without its lock service)", "flock,record", 1, noFileLocks},
        {"record locks while flock is kept (NFS keeping flock on the client alone)", "record", 1, noFileLocks},
        {"flock while record locks are kept", "flock", 0,
         "opened\n" + (withoutLockNotice(ENOLCK) + u'\n').toUtf8()},
    };
    for (const auto &example : cases) {
        SCOPED_TRACE(example.name);
        QProcess other;
        other.setProcessEnvironment(refusingFileLocks(QString::fromLatin1(example.refused)));
        other.start(openProcess, {databasePath()});
        ASSERT_TRUE(other.waitForStarted());
        other.closeWriteChannel();
        ASSERT_TRUE(other.waitForFinished(-1));
        const QByteArray errors = other.readAllStandardError();
        EXPECT_EQ(other.exitStatus(), QProcess::NormalExit) << errors.toStdString();
        EXPECT_EQ(other.exitCode(), example.exitCode) << errors.toStdString();
        EXPECT_EQ(other.readAllStandardOutput(), example.output);
    }
}

} // namespace
