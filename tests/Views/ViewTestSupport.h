#pragma once

#include "App/Views/FailedFiles/FailedFileRetrying.h"
#include "App/Views/FileActions.h"
#include "Support/CoroutineWaitList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>

// Runs the event loop until the condition holds, for at most a minute.
inline bool waitUntil(const std::function<bool()> &condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 60'000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Notes the files the views ask the desktop to open or show, and does neither.
class RecordingFileActions final : public FileActions {
public:
    void open(const QString &path) override { opened.append(path); }
    void reveal(const QString &path) override { revealed.append(path); }

    QStringList opened;
    QStringList revealed;
};

// The coordinator's retries as a test scripts them: a result per file name (success by
// default), and optionally a gate that holds every retry until the test opens it.
class ScriptedRetrier final : public FailedFileRetrying {
public:
    QCoro::Task<Result> retryFailedFile(QString path) override
    {
        retried.append(path);
        if (const std::shared_ptr<CoroutineWaitList> gate = m_gate)
            co_await *gate;
        const QString name = path.section(u'/', -1);
        co_return results.value(name, Result {true, QStringLiteral("Indexed."), {}});
    }

    QCoro::Task<void> refreshHealth() override
    {
        ++healthRefreshes;
        co_return;
    }

    // Retries wait from now on until open() is called.
    void close() { m_gate = std::make_shared<CoroutineWaitList>(); }
    void open()
    {
        if (m_gate)
            m_gate->complete();
        m_gate.reset();
    }

    QHash<QString, Result> results;
    QStringList retried;
    int healthRefreshes = 0;

private:
    std::shared_ptr<CoroutineWaitList> m_gate;
};
