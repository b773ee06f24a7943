/*
 * Throttles deliveries. notify delivers at once when idle and starts a detached coroutine that
 * sleeps one interval at a time, delivering once per interval while more notifications arrived.
 * The coroutine holds the State through a shared_ptr, so it can outlive the Throttle. The
 * destructor clears deliver and cancels the token to stop it.
 */
#include "App/Views/Throttle.h"

#include "App/Views/DetachedTask.h"
#include "Support/CancellationError.h"
#include "Support/SleepFor.h"

Throttle::Throttle(std::chrono::milliseconds interval, std::function<void()> deliver, Sleep sleep)
    : m_interval(interval)
    , m_sleep(sleep ? std::move(sleep) : Sleep(&sleepFor))
    , m_state(std::make_shared<State>(State {std::move(deliver)}))
{
}

Throttle::~Throttle()
{
    m_state->deliver = nullptr;
    m_cancel.cancel();
}

void Throttle::notify()
{
    if (m_state->intervalRunning) {
        m_state->pending = true;
        return;
    }
    m_state->intervalRunning = true;
    m_state->deliver();
    runDetached(runIntervals(m_state, m_interval, m_sleep, m_cancel.token()), "Throttled delivery");
}

QCoro::Task<void> Throttle::runIntervals(std::shared_ptr<State> state, std::chrono::milliseconds interval, Sleep sleep,
                                         CancellationToken token)
{
    // For example, with a 200 ms interval: a notify at 0 delivers, notifies at 50 and 120 only set
    // pending, and one delivery follows at 200. If nothing comes by 400, the loop ends.
    for (;;) {
        try {
            co_await sleep(interval, token);
        } catch (const CancellationError &) {
            co_return;
        }
        if (token.isCancelled() || !state->deliver)
            co_return;
        if (!state->pending) {
            // Clearing this flag lets the next notify deliver immediately and start a new loop.
            state->intervalRunning = false;
            co_return;
        }
        // The changes of this interval go out together, and a new interval begins.
        state->pending = false;
        state->deliver();
    }
}
