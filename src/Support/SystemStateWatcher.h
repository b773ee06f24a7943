#pragma once

#include <QThread>

#include <functional>

class LowPowerModeReader;
class ThermalStateReader;

// Keeps a reading of Low Power Mode and the thermal state current on a thread of its own,
// so that whoever needs the state reads a stored answer instead of asking the system.
// power-profiles-daemon's profile arrives with its D-Bus signals and brings a new reading
// at once; the platform profile and the thermal zones announce nothing, so they are read
// again every second.
class SystemStateWatcher {
public:
    // Receives, on the watcher's thread, whether each reading calls for deferral: Low Power
    // Mode, or a serious or critical thermal state. Returns once the first reading, taken
    // with the real system's readers, has been published; the daemon's profile joins the
    // readings when the daemon answers.
    explicit SystemStateWatcher(std::function<void(bool shouldDefer)> publish);
    // Stops watching; a reading in progress finishes first.
    ~SystemStateWatcher();
    SystemStateWatcher(const SystemStateWatcher &) = delete;
    SystemStateWatcher &operator=(const SystemStateWatcher &) = delete;

    // Watches with these readers from now on. Returns once a reading taken with them has
    // been published, after the reading in progress, if any.
    void setReaders(const LowPowerModeReader &lowPowerMode, const ThermalStateReader &thermalState);

private:
    class Watch;

    QThread m_thread;
    // Lives on m_thread and is deleted there when the thread finishes.
    Watch *m_watch = nullptr;
};
