#include "Support/SleepFor.h"

#include "Support/BootClock.h"
#include "Support/CancellationError.h"
#include "Support/EventLoopContext.h"

#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <memory>

namespace {

constexpr std::chrono::milliseconds longestTimerStep = std::chrono::minutes(1);

// One run of a timer on the awaiting thread that cancellation can cut short. Both ways
// out post to the awaiting thread and end there, in finish(): the state is only touched
// on that thread, and the timer is never deleted from inside its own signal.
class TimerWait {
public:
    TimerWait(std::chrono::milliseconds interval, CancellationToken token)
        : m_interval(interval)
        , m_token(std::move(token))
    {
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> coroutine)
    {
        m_state->coroutine = coroutine;
        m_state->context = EventLoopContext::current();
        m_state->timer = new QTimer;
        m_state->timer->setSingleShot(true);
        m_state->timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_state->timer, &QTimer::timeout, [state = m_state] {
            state->context.post([state] { state->finish(true); });
        });
        m_state->timer->start(m_interval);
        m_registration = m_token.onCancel([state = m_state] {
            state->context.post([state] { state->finish(false); });
        });
    }

    // True when the timer ran out, false when the wait was cancelled.
    bool await_resume() noexcept
    {
        m_registration.reset();
        return m_state->fired;
    }

private:
    struct State {
        std::coroutine_handle<> coroutine;
        EventLoopContext context = EventLoopContext::current();
        QTimer *timer = nullptr;
        bool done = false;
        bool fired = false;

        void finish(bool timerFired)
        {
            if (done)
                return;
            done = true;
            fired = timerFired;
            delete timer;
            timer = nullptr;
            coroutine.resume();
        }
    };

    std::chrono::milliseconds m_interval;
    CancellationToken m_token;
    std::shared_ptr<State> m_state = std::make_shared<State>();
    CancellationRegistration m_registration;
};

} // namespace

QCoro::Task<void> sleepFor(std::chrono::nanoseconds duration, CancellationToken token)
{
    token.throwIfCancelled();
    // "Until cancelled" is spelt with a huge duration; saturate instead of overflowing.
    const BootClock::time_point start = BootClock::now();
    const BootClock::time_point deadline = duration >= BootClock::time_point::max() - start
        ? BootClock::time_point::max()
        : start + duration;
    for (;;) {
        const auto remaining = deadline - BootClock::now();
        if (remaining <= std::chrono::nanoseconds::zero())
            co_return;
        const auto step = std::min(std::chrono::ceil<std::chrono::milliseconds>(remaining), longestTimerStep);
        if (!co_await TimerWait(step, token))
            throw CancellationError();
    }
}
