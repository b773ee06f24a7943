#pragma once

#include "Support/BootClock.h"

#include <chrono>
#include <mutex>
#include <optional>

// When the person last did something in the search or the preview. Written on the main
// thread, read by deferral checks on background threads; one lock guards the stamp.
class ForegroundActivity {
public:
    // Activity younger than this keeps background work waiting.
    static constexpr std::chrono::seconds recentWindow{3};

    void record(BootClock::time_point when);
    // True while a stamp exists and less than recentWindow has passed since it; a stamp
    // exactly recentWindow old no longer counts.
    bool isRecent(BootClock::time_point now) const;

private:
    mutable std::mutex m_mutex;
    std::optional<BootClock::time_point> m_lastActivity;
};
