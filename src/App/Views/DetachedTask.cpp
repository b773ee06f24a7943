/*
 * Wraps a task in a coroutine that awaits it and turns any exception into a log line named by the
 * caller's label.
 */
#include "App/Views/DetachedTask.h"

#include "Model/MaroviError.h"
#include "Support/SystemLog.h"
#include "Support/UnfinishedTasks.h"

#include <QString>

namespace {

QCoro::Task<void> awaitToTheEnd(QCoro::Task<void> task, QString what)
{
    // Lives from before the await until the task has ended, whether it returned or threw.
    const UnfinishedTask unfinished;
    try {
        co_await task;
    } catch (const std::exception &error) {
        writeSystemLog(what + QStringLiteral(" failed: ") + errorDescription(error));
    } catch (...) {
        writeSystemLog(what + QStringLiteral(" failed."));
    }
}

}

void runDetached(QCoro::Task<void> task, const char *what)
{
    awaitToTheEnd(std::move(task), QString::fromUtf8(what));
}
