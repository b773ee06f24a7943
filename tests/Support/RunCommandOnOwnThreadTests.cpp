/*
 * Checks that runCommandOnOwnThread returns a command's standard output and turns a non-zero exit
 * into a CommandRunnerError carrying the error text. A token cancelled beforehand ends the run
 * with CancellationError. The tests also check that runs which outlast the BlockingIOExecutor
 * pool's thread count still leave withBackgroundWork free to finish short work.
 */
#include "AwaitInEventLoop.h"

#include "Support/BlockingIOExecutor.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"
#include "Support/CommandRunner.h"
#include "Support/CommandRunnerError.h"
#include "Support/RunCommandOnOwnThread.h"
#include "Support/WithBackgroundWork.h"

#include <QThread>

#include <gtest/gtest.h>

#include <vector>

namespace {

const QString shell = QStringLiteral("/bin/sh");

QCoro::Task<QByteArray> runScript(QString script, CancellationToken token)
{
    QStringList arguments{QStringLiteral("-c"), script};
    co_return co_await runCommandOnOwnThread(std::make_shared<CommandRunner>(), shell, arguments, 60, token);
}

QCoro::Task<int> poolJob()
{
    co_return co_await withBackgroundWork([] { return 7; });
}

} // namespace

TEST(RunCommandOnOwnThread, deliversOutputAndErrorsOnTheCallersThread)
{
    EXPECT_EQ(awaitInEventLoop(runScript(QStringLiteral("echo hello"), {})), QByteArray("hello\n"));
    try {
        awaitInEventLoop(runScript(QStringLiteral("echo broken >&2; exit 4"), {}));
        ADD_FAILURE() << "no error";
    } catch (const CommandRunnerError &error) {
        // The expected error text is "broken" without the trailing newline that echo writes.
        EXPECT_EQ(error, CommandRunnerError::nonZeroExit(shell, 4, QStringLiteral("broken")));
    }
    CancellationSource cancelled;
    cancelled.cancel();
    EXPECT_THROW(awaitInEventLoop(runScript(QStringLiteral("echo never"), cancelled.token())), CancellationError);
}

TEST(RunCommandOnOwnThread, longRunsLeaveThePoolFreeAndStopWhenCancelled)
{
    // More long runs than the pool has threads: the pool must still serve short work.
    CancellationSource source;
    std::vector<QCoro::Task<QByteArray>> runs;
    // Using <= starts one more run than the pool has threads. exec makes sleep the process itself
    // rather than a child of the shell.
    for (std::size_t index = 0; index <= BlockingIOExecutor::threadCount; ++index)
        runs.push_back(runScript(QStringLiteral("exec sleep 600"), source.token()));
    // This job must finish while every long run is still sleeping.
    EXPECT_EQ(awaitInEventLoop(poolJob()), 7);

    source.cancel();
    // Each run must end with CancellationError rather than wait out its 600 seconds.
    for (QCoro::Task<QByteArray> &run : runs)
        EXPECT_THROW(awaitInEventLoop(std::move(run)), CancellationError);
}
