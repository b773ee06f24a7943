#pragma once

#include "Support/CancellationRegistration.h"
#include "Support/CancellationToken.h"
#include "Support/CoroutineWaitList.h"

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

// A clock at the seam: every wake the code under test asks for is recorded with its
// delay and waits until the test fires it.
class ManualWakes {
public:
    ManualWakes() = default;
    // Lets every sleep still waiting end, so that no task is left suspended.
    ~ManualWakes()
    {
        for (const Sleeper &sleeper : m_sleepers)
            sleeper.gate->complete();
        QCoreApplication::processEvents();
    }
    ManualWakes(const ManualWakes &) = delete;
    ManualWakes &operator=(const ManualWakes &) = delete;

    using Sleep = std::function<QCoro::Task<void>(std::chrono::nanoseconds delay, CancellationToken token)>;

    Sleep sleep()
    {
        return [this](std::chrono::nanoseconds delay, CancellationToken token) { return wait(delay, token); };
    }

    // Every delay asked for so far, in seconds.
    const QList<double> &requested() const { return m_requested; }
    // Wakes whose sleep has neither ended nor been cancelled.
    qsizetype pending() const
    {
        qsizetype count = 0;
        for (const Sleeper &sleeper : m_sleepers)
            count += sleeper.gate->isDone() || sleeper.token.isCancelled() ? 0 : 1;
        return count;
    }
    // Ends the newest sleep as if its time had come; a cancelled one stays cancelled.
    void fireLatest()
    {
        ASSERT_FALSE(m_sleepers.empty());
        m_sleepers.back().gate->complete();
        QCoreApplication::processEvents();
    }

    // Runs the event loop until a sleep of `seconds` waits (for at most ten seconds), then
    // ends the newest such sleep. Returns whether there was one.
    bool fire(double seconds)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10'000) {
            for (auto sleeper = m_sleepers.rbegin(); sleeper != m_sleepers.rend(); ++sleeper) {
                if (sleeper->delay == seconds && !sleeper->gate->isDone() && !sleeper->token.isCancelled()) {
                    sleeper->gate->complete();
                    QCoreApplication::processEvents();
                    return true;
                }
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return false;
    }

    // Ends every sleep still waiting.
    void fireAll()
    {
        for (const Sleeper &sleeper : m_sleepers)
            sleeper.gate->complete();
        QCoreApplication::processEvents();
    }

private:
    struct Sleeper {
        std::shared_ptr<CoroutineWaitList> gate;
        CancellationToken token;
        double delay = 0;
    };

    QCoro::Task<void> wait(std::chrono::nanoseconds delay, CancellationToken token)
    {
        const double seconds = std::chrono::duration<double>(delay).count();
        m_requested.append(seconds);
        auto gate = std::make_shared<CoroutineWaitList>();
        m_sleepers.push_back({gate, token, seconds});
        const CancellationRegistration registration = token.onCancel([gate] { gate->complete(); });
        co_await *gate;
        token.throwIfCancelled();
    }

    QList<double> m_requested;
    std::vector<Sleeper> m_sleepers;
};
