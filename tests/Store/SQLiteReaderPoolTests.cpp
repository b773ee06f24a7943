/*
 * Checks SQLiteReaderPool::run, which splits work into numbered parts. Part 0 runs on the caller's
 * thread with the caller's own connection, and the other parts run at the same time on pooled
 * read-only connections. The run waits for every part, rethrows a part's failure, and carries the
 * caller's cancellation into every part.
 */
#include "Common/TemporaryFolder.h"
#include "Model/SQLiteError.h"
#include "Store/SQLiteConnection.h"
#include "Store/SQLiteReaderPool.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"
#include "Support/CancellationToken.h"
#include "Support/CancellationTokenScope.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <set>
#include <thread>
#include <vector>

namespace {

class SQLiteReaderPoolTest : public ::testing::Test {
protected:
    // Members initialise in declaration order, so the folder exists first and the writable
    // connection opens the file and creates its schema before the read-only connection and the
    // pool's readers open it.
    SQLiteReaderPoolTest()
        : m_writer(databasePath(), false)
        , m_own(databasePath(), true)
        , m_pool(databasePath(), 3)
    {
    }
    QString databasePath() const { return m_folder.filePath(QStringLiteral("veltora.sqlite3")); }

    TemporaryFolder m_folder;
    SQLiteConnection m_writer;
    SQLiteConnection m_own;
    SQLiteReaderPool m_pool;
};

TEST_F(SQLiteReaderPoolTest, PartsRunAtOnceEachOnItsOwnConnection)
{
    ASSERT_EQ(m_pool.parts(), 4);
    std::vector<const SQLiteConnection *> used(4);
    std::vector<std::thread::id> threads(4);
    std::vector<qint64> read(4);
    // No part ends before every part has begun: the pool would hang here if it ran them
    // one after another.
    std::latch begun(4);
    m_pool.run(m_own, 4, [&](const SQLiteConnection &connection, int part) {
        begun.arrive_and_wait();
        used[std::size_t(part)] = &connection;
        threads[std::size_t(part)] = std::this_thread::get_id();
        // The documents table is empty, so each part reads back its own number, giving {0, 1, 2,
        // 3}.
        read[std::size_t(part)] = connection.query(QStringLiteral("SELECT count(*) + ? FROM documents;"),
                                                   {qint64(part)})[0].int64(0);
    });
    // Part 0 runs on the calling thread with the connection passed in, and the sets below show the
    // other three each got a distinct connection and thread.
    EXPECT_EQ(used[0], &m_own);
    EXPECT_EQ(threads[0], std::this_thread::get_id());
    EXPECT_EQ(std::set<const SQLiteConnection *>(used.cbegin(), used.cend()).size(), 4U);
    EXPECT_EQ(std::set<std::thread::id>(threads.cbegin(), threads.cend()).size(), 4U);
    EXPECT_EQ(read, (std::vector<qint64> {0, 1, 2, 3}));
    for (const SQLiteConnection *connection : used)
        EXPECT_TRUE(connection->isReadOnly());
}

TEST_F(SQLiteReaderPoolTest, AFailingPartFailsTheRunOnceEveryPartHasEnded)
{
    std::atomic<int> ended = 0;
    try {
        m_pool.run(m_own, 3, [&](const SQLiteConnection &connection, int part) {
            if (part == 1)
                connection.query(QStringLiteral("SELECT * FROM no_such_table;"));
            ++ended;
        });
        ADD_FAILURE() << "the run did not fail";
    } catch (const SQLiteError &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("no_such_table"))) << qPrintable(error.message());
    }
    // Only part 1 threw, and both other parts counted themselves before the exception reached the
    // caller.
    EXPECT_EQ(ended.load(), 2);

    // The pool is whole afterwards.
    m_pool.run(m_own, 4, [&](const SQLiteConnection &connection, int) {
        EXPECT_EQ(connection.scalarInt(QStringLiteral("SELECT 1;")), 1);
    });
}

TEST_F(SQLiteReaderPoolTest, EveryPartRunsWithTheCallersCancellation)
{
    CancellationSource source;
    source.cancel();
    const CancellationTokenScope scope(source.token());
    std::atomic<int> cancelledParts = 0;
    EXPECT_THROW(m_pool.run(m_own, 4,
                            [&](const SQLiteConnection &connection, int) {
                                // The token this thread's scope installed is current inside every
                                // part, including those on pool threads, and the query then throws
                                // CancellationError.
                                if (CancellationToken::current().isCancelled())
                                    ++cancelledParts;
                                connection.query(QStringLiteral("SELECT 1;"));
                            }),
                 CancellationError);
    EXPECT_EQ(cancelledParts.load(), 4);
}

}
