#include "Support/BackgroundWorkPolicy.h"

#include "Support/BootClock.h"
#include "Support/ForegroundActivity.h"
#include "Support/LowPowerModeReader.h"
#include "Support/SystemStateWatcher.h"
#include "Support/ThermalStateReader.h"

#include <QCoreApplication>

#include <atomic>
#include <memory>
#include <mutex>

namespace {

// The deferral checks run per page, per megabyte hashed and per wait for a worker, on any
// thread, so they only read the watcher's latest answer; the watcher does the asking.
struct SystemState {
    std::atomic<bool> shouldDefer = false;
    // Set once the watcher has started; from then on a check never touches the mutex.
    std::atomic<bool> watched = false;
    std::mutex watcherMutex;
    std::unique_ptr<SystemStateWatcher> watcher;
};

SystemState &systemState()
{
    static SystemState state;
    return state;
}

// The watcher follows the system bus, which must be let go of while the application
// still exists rather than from a static destructor after it.
void stopWatching()
{
    SystemState &state = systemState();
    std::lock_guard lock(state.watcherMutex);
    state.watcher.reset();
}

SystemStateWatcher &watcherLocked(SystemState &state)
{
    if (!state.watcher) {
        state.watcher = std::make_unique<SystemStateWatcher>(
            [&state](bool shouldDefer) { state.shouldDefer.store(shouldDefer, std::memory_order_relaxed); });
        if (!state.watched.exchange(true, std::memory_order_release) && QCoreApplication::instance())
            qAddPostRoutine(stopWatching);
    }
    return *state.watcher;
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
    if (!state.watched.load(std::memory_order_acquire)) {
        std::lock_guard lock(state.watcherMutex);
        watcherLocked(state);
    }
    return state.shouldDefer.load(std::memory_order_relaxed);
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
    std::lock_guard lock(state.watcherMutex);
    watcherLocked(state).setReaders(lowPowerMode, thermalState);
}

void BackgroundWorkPolicy::resetSystemStateReaders()
{
    setSystemStateReaders(LowPowerModeReader(), ThermalStateReader());
}
