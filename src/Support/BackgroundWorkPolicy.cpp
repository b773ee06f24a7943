#include "Support/BackgroundWorkPolicy.h"

#include "Support/BootClock.h"
#include "Support/ForegroundActivity.h"
#include "Support/LowPowerModeReader.h"
#include "Support/ThermalStateReader.h"

#include <mutex>
#include <optional>

namespace {

// The deferral checks run per page, per megabyte hashed and per wait for a worker, while
// a reading costs a D-Bus round trip and a walk over the thermal zones. One reading
// serves every check for this long, which still notices Low Power Mode or heat within a
// second.
constexpr std::chrono::seconds systemStateLifetime{1};

struct SystemState {
    std::mutex mutex;
    LowPowerModeReader lowPowerMode;
    ThermalStateReader thermalState;
    std::optional<BootClock::time_point> readAt;
    bool shouldDefer = false;
};

SystemState &systemState()
{
    static SystemState state;
    return state;
}

ForegroundActivity &activity()
{
    static ForegroundActivity foregroundActivity;
    return foregroundActivity;
}

} // namespace

bool BackgroundWorkPolicy::shouldDefer()
{
    SystemState &state = systemState();
    std::lock_guard lock(state.mutex);
    const BootClock::time_point now = BootClock::now();
    if (!state.readAt || now - *state.readAt >= systemStateLifetime) {
        const ThermalState thermal = state.thermalState.read();
        state.shouldDefer = thermal == ThermalState::serious || thermal == ThermalState::critical
            || state.lowPowerMode.isEnabled();
        state.readAt = now;
    }
    return state.shouldDefer;
}

void BackgroundWorkPolicy::recordActivity()
{
    activity().record(BootClock::now());
}

bool BackgroundWorkPolicy::recentlyActive()
{
    return activity().isRecent(BootClock::now());
}

bool BackgroundWorkPolicy::shouldDeferBackgroundWork()
{
    return shouldDefer() || recentlyActive();
}

void BackgroundWorkPolicy::setSystemStateReaders(const LowPowerModeReader &lowPowerMode,
                                                 const ThermalStateReader &thermalState)
{
    SystemState &state = systemState();
    std::lock_guard lock(state.mutex);
    state.lowPowerMode = lowPowerMode;
    state.thermalState = thermalState;
    state.readAt.reset();
}

void BackgroundWorkPolicy::resetSystemStateReaders()
{
    setSystemStateReaders(LowPowerModeReader(), ThermalStateReader());
}
