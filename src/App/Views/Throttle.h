#pragma once

#include "Support/CancellationSource.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

// Passes a stream of changes on at most once per interval, on the leading and the trailing
// edge: the first change at once, then, at the end of each interval in which more came,
// one delivery for them all, so the last value always arrives. (A debounce would hold
// everything back while changes keep coming.) The delivery reads the latest value itself.
// Lives on one thread; nothing is delivered after it is destroyed.
class Throttle {
public:
    using Sleep = std::function<QCoro::Task<void>(std::chrono::nanoseconds delay, CancellationToken token)>;

    // `sleep` is the clock's seam; by default a real, cancellable sleep.
    Throttle(std::chrono::milliseconds interval, std::function<void()> deliver, Sleep sleep = {});
    ~Throttle();
    Throttle(const Throttle &) = delete;
    Throttle &operator=(const Throttle &) = delete;

    // A change happened.
    void notify();

private:
    struct State {
        std::function<void()> deliver;
        bool intervalRunning = false;
        bool pending = false;
    };

    static QCoro::Task<void> runIntervals(std::shared_ptr<State> state, std::chrono::milliseconds interval, Sleep sleep,
                                          CancellationToken token);

    std::chrono::milliseconds m_interval;
    Sleep m_sleep;
    std::shared_ptr<State> m_state;
    CancellationSource m_cancel;
};
