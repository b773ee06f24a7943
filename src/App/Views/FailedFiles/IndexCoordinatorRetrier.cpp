/*
 * Adapts the index coordinator to the failed-files window's retry interface. Each call checks that
 * the coordinator still exists. If it is gone, a retry answers with a failure and a health refresh
 * does nothing. Otherwise the call is forwarded, and a retry's result is copied field by field.
 */
#include "App/Views/FailedFiles/IndexCoordinatorRetrier.h"

#include "Indexing/IndexCoordinator.h"

IndexCoordinatorRetrier::IndexCoordinatorRetrier(IndexCoordinator *coordinator)
    : m_coordinator(coordinator)
{
}

QCoro::Task<FailedFileRetrying::Result> IndexCoordinatorRetrier::retryFailedFile(QString path)
{
    // A local guard in the coroutine's frame, which becomes null once the coordinator has been
    // destroyed.
    const QPointer<IndexCoordinator> coordinator = m_coordinator;
    if (!coordinator)
        co_return Result {false, QStringLiteral("The index is closing."), {}};
    IndexCoordinator::RetryResult outcome = co_await coordinator->retryFailedFile(std::move(path));
    co_return Result {outcome.success, std::move(outcome.message), std::move(outcome.debug)};
}

QCoro::Task<void> IndexCoordinatorRetrier::refreshHealth()
{
    const QPointer<IndexCoordinator> coordinator = m_coordinator;
    if (coordinator)
        co_await coordinator->refreshHealth();
}
