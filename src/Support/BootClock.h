#pragma once

#include <chrono>

// A steady clock that keeps counting while the computer sleeps (CLOCK_BOOTTIME).
// Deadlines and budgets use it, so a laptop that slept through a time limit finds the
// limit passed when it wakes; Qt's timers and steady_clock stop during sleep.
struct BootClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<BootClock>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept;
};
