/*
 * Hands a blocking run() to withOwnThread and awaits it. The lambda takes runner, executable and
 * arguments by move, so they live as long as the thread needs them.
 */
#include "Support/RunCommandOnOwnThread.h"

#include "Support/CommandRunning.h"
#include "Support/WithOwnThread.h"

QCoro::Task<QByteArray> runCommandOnOwnThread(std::shared_ptr<const CommandRunning> runner, QString executable,
                                              QStringList arguments, double timeout, CancellationToken token)
{
    auto run = withOwnThread(
        [runner = std::move(runner), executable = std::move(executable), arguments = std::move(arguments), timeout] {
            return runner->run(executable, arguments, timeout);
        },
        std::move(token));
    co_return co_await run;
}
