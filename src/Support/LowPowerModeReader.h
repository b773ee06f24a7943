#pragma once

#include <QString>

#include <functional>
#include <optional>

// Low Power Mode on Linux: on when the firmware's platform profile
// (<root>/firmware/acpi/platform_profile) reads "low-power", or when the power profile
// daemon's active profile is "power-saver". Neither source present means off.
class LowPowerModeReader {
public:
    using ProfileLookup = std::function<std::optional<QString>()>;

    // The default lookup asks power-profiles-daemon on the system bus.
    explicit LowPowerModeReader(QString sysfsRoot = QStringLiteral("/sys"), ProfileLookup activePowerProfile = {});

    bool isEnabled() const;

private:
    QString m_sysfsRoot;
    ProfileLookup m_activePowerProfile;
};
