#pragma once

#include "App/Views/FailedFiles/FailedFileRetrying.h"

#include <QPointer>

class IndexCoordinator;

// The failed-files window's retries, run by the application's index coordinator. A
// coordinator gone before a call (the application quitting) answers with a failure.
class IndexCoordinatorRetrier final : public FailedFileRetrying {
public:
    explicit IndexCoordinatorRetrier(IndexCoordinator *coordinator);

    QCoro::Task<Result> retryFailedFile(QString path) override;
    QCoro::Task<void> refreshHealth() override;

private:
    QPointer<IndexCoordinator> m_coordinator;
};
