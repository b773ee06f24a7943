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

    // activePowerProfile stands in for the daemon; without it the reader takes the
    // profile its caller follows from the daemon (PowerProfilesDaemon).
    explicit LowPowerModeReader(QString sysfsRoot = QStringLiteral("/sys"), ProfileLookup activePowerProfile = {});

    // followedProfile: the daemon's active profile as last announced, absent without a
    // daemon; ignored by a reader that has a lookup of its own.
    bool isEnabled(const std::optional<QString> &followedProfile = std::nullopt) const;

private:
    QString m_sysfsRoot;
    ProfileLookup m_activePowerProfile;
};
