/*
 * Runs the shutdown hook and a watchdog as two tasks started side by side. Whichever ends first
 * calls finish, which cancels both task handles and then calls the reply. Each task holds a
 * QPointer to the controller, so a task that outlives the controller skips finish. m_requested
 * turns every later request into a no-op, and m_replied turns the second arrival at finish into a
 * no-op.
 */
#include "App/Shell/AppTerminationController.h"

#include "Model/MaroviError.h"
#include "Support/CancellationError.h"
#include "Support/SleepFor.h"
#include "Support/SystemLog.h"

#include <QPointer>

AppTerminationController::AppTerminationController(std::chrono::nanoseconds timeout, QObject *parent)
    : QObject(parent)
    , m_timeout(timeout)
{
}

void AppTerminationController::request(Hook shutdown, Reply reply)
{
    if (m_requested)
        return;
    m_requested = true;
    const QPointer<AppTerminationController> self(this);
    // The reply is handed to both tasks, since either one may be the first to end and call it.
    m_work = TaskHandle<>::start(&AppTerminationController::runHook, self, std::move(shutdown), reply);
    m_deadline = TaskHandle<>::start(&AppTerminationController::runWatchdog, self, m_timeout, reply);
}

QCoro::Task<void> AppTerminationController::runHook(CancellationToken, QPointer<AppTerminationController> self,
                                                    Hook shutdown, Reply reply)
{
    try {
        co_await shutdown();
    } catch (const std::exception &error) {
        // The quit goes ahead all the same: there is nothing left to report it to.
        writeSystemLog(QStringLiteral("Shutdown failed: ") + errorDescription(error));
    }
    if (self)
        self->finish(reply);
}

QCoro::Task<void> AppTerminationController::runWatchdog(CancellationToken token,
                                                        QPointer<AppTerminationController> self,
                                                        std::chrono::nanoseconds timeout, Reply reply)
{
    try {
        co_await sleepFor(timeout, token);
    } catch (const CancellationError &) {
        // Only finish cancels the sleep here, and it has already replied, so the watchdog stops
        // without going near the controller.
        co_return;
    }
    if (self)
        self->finish(reply);
}

void AppTerminationController::finish(const Reply &reply)
{
    if (m_replied)
        return;
    m_replied = true;
    if (m_deadline)
        m_deadline->cancel();
    if (m_work)
        m_work->cancel();
    m_deadline.reset();
    m_work.reset();
    reply();
}
