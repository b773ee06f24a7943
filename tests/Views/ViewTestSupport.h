#pragma once

#include "App/Views/FailedFiles/FailedFileRetrying.h"
#include "App/Views/FileActions.h"
#include "Support/CoroutineWaitList.h"
#include "Support/UserInitiatedExecutor.h"
#include "Support/WithUserInitiatedWork.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <vector>

#include <functional>
#include <future>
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

// Notes the files and links the views ask the desktop to open or show, and does neither;
// answers as the desktop would have, taken (by default) or refused.
class RecordingFileActions final : public FileActions {
public:
    void open(const QString &path, Completion completion) override
    {
        opened.append(path);
        answer(completion);
    }
    void openLink(const QUrl &url, Completion completion) override
    {
        openedLinks.append(url);
        answer(completion);
    }
    void reveal(const QString &path, Completion completion) override
    {
        revealed.append(path);
        answer(completion);
    }

    QStringList opened;
    QList<QUrl> openedLinks;
    QStringList revealed;
    bool desktopTakes = true;

private:
    void answer(const Completion &completion) const
    {
        if (completion)
            completion(desktopTakes);
    }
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

// Keeps every thread of the user-initiated pool busy until release(), so that work a view
// starts waits in the queue and the view's waiting state can be looked at.
class UserInitiatedPoolHold {
public:
    UserInitiatedPoolHold()
    {
        const std::shared_future<void> released = m_released.get_future().share();
        for (std::size_t thread = 0; thread < UserInitiatedExecutor::threadCount; ++thread)
            m_tasks.push_back(occupy(released, &m_started));
        waitUntil([this] { return m_started == int(UserInitiatedExecutor::threadCount); });
    }
    ~UserInitiatedPoolHold() { release(); }

    void release()
    {
        if (m_releasedOnce)
            return;
        m_releasedOnce = true;
        m_released.set_value();
        waitUntil([this] { return m_ended == int(UserInitiatedExecutor::threadCount); });
    }

private:
    QCoro::Task<void> occupy(std::shared_future<void> released, std::atomic<int> *started)
    {
        auto hold = withUserInitiatedWork([released, started] {
            ++*started;
            released.wait();
        });
        co_await hold;
        ++m_ended;
    }

    std::promise<void> m_released;
    bool m_releasedOnce = false;
    std::atomic<int> m_started = 0;
    std::atomic<int> m_ended = 0;
    std::vector<QCoro::Task<void>> m_tasks;
};
