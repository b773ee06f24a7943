#include "Common/TemporaryFolder.h"
#include "Model/SQLiteError.h"
#include "Store/DataFolderLock.h"
#include "Store/SQLiteIndexStore.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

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

    TemporaryFolder m_folder;
};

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

} // namespace
