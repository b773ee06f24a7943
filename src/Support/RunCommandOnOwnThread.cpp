#include "Support/RunCommandOnOwnThread.h"

#include "Support/BackgroundJob.h"
#include "Support/CommandRunning.h"
#include "Support/TaskState.h"

#include <thread>

QCoro::Task<QByteArray> runCommandOnOwnThread(std::shared_ptr<const CommandRunning> runner, QString executable,
                                              QStringList arguments, double timeout, CancellationToken token)
{
    token.throwIfCancelled();
    auto state = std::make_shared<detail::TaskState<QByteArray>>();
    // Detached: the shared state, not the thread object, carries the outcome back, and
    // keeps everything the run touches alive however long the caller's side lasts.
    std::thread([state, runner = std::move(runner), executable = std::move(executable),
                 arguments = std::move(arguments), timeout, token] {
        auto run = [&] { return runner->run(executable, arguments, timeout); };
        detail::runBackgroundJob(*state, run, token);
    }).detach();
    co_await state->finished;
    co_return state->takeValue();
}
