/*
 * Checks the firmware file first and returns on a match; only otherwise does it consult the power
 * profile.
 */
#include "Support/LowPowerModeReader.h"

#include <QFile>

LowPowerModeReader::LowPowerModeReader(QString sysfsRoot, ProfileLookup activePowerProfile)
    : m_sysfsRoot(std::move(sysfsRoot))
    , m_activePowerProfile(std::move(activePowerProfile))
{
}

bool LowPowerModeReader::isEnabled(const std::optional<QString> &followedProfile) const
{
    QFile platformProfile(m_sysfsRoot + QStringLiteral("/firmware/acpi/platform_profile"));
    // At most 64 bytes are read, then trimmed to drop sysfs's trailing newline. A missing file
    // simply fails to open.
    if (platformProfile.open(QIODevice::ReadOnly) && platformProfile.read(64).trimmed() == "low-power")
        return true;
    // A lookup of the reader's own takes precedence over the caller's followed profile.
    const std::optional<QString> profile = m_activePowerProfile ? m_activePowerProfile() : followedProfile;
    return profile && *profile == QLatin1String("power-saver");
}
