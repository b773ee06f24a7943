#pragma once

class LowPowerModeReader;
class ThermalStateReader;

// When long background work (deep OCR, duplicate verification, whole-file hashing)
// stops and comes back later: in Low Power Mode, at a serious or critical thermal state,
// or within 3 seconds of the person's last activity in the search or preview. Work that
// stops for that reason throws OCRWorkDeferred. Every function may be called from any
// thread.
class BackgroundWorkPolicy {
public:
    BackgroundWorkPolicy() = delete;

    // From the system's state alone: Low Power Mode, or thermal state serious or critical,
    // as SystemStateWatcher last read it. Never waits for the system: the first call starts
    // the watcher and takes its first reading, every later one reads the stored answer.
    static bool shouldDefer();
    // Stamps now as the person's last activity.
    static void recordActivity();
    static bool recentlyActive();
    // shouldDefer() or recentlyActive(); the activity is not consulted when the system
    // state already says to defer.
    static bool shouldDeferBackgroundWork();

    // The readers of the system state; tests point them at a fake sysfs tree and a stand-in
    // for power-profiles-daemon. Returns once a reading taken with them is the answer.
    static void setSystemStateReaders(const LowPowerModeReader &lowPowerMode, const ThermalStateReader &thermalState);
    static void resetSystemStateReaders();
};
