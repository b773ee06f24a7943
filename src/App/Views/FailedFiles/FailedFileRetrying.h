#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

// What the failed-files window needs of the index coordinator: one more extraction of a
// failed file, and a fresh count of the index's health afterwards.
class FailedFileRetrying {
public:
    struct Result {
        bool success = false;
        // One sentence about the outcome.
        QString message;
        QStringList diagnostics;
    };

    virtual ~FailedFileRetrying() = default;

    // Never throws: every outcome is a result.
    virtual QCoro::Task<Result> retryFailedFile(QString path) = 0;
    virtual QCoro::Task<void> refreshHealth() = 0;
};
