#pragma once

#include <QString>

#include <optional>

// power-profiles-daemon's active profile ("power-saver", "balanced", "performance")
// over the system bus (net.hadess.PowerProfiles). Absent when there is no bus, no daemon
// or no answer within a short time-out; it never blocks for long. busAddress selects
// another bus than the system bus.
class PowerProfilesDaemon {
public:
    static std::optional<QString> activeProfile(const QString &busAddress = {});
};
