#include "Support/LowPowerModeReader.h"

#include "Support/PowerProfilesDaemon.h"

#include <QFile>

LowPowerModeReader::LowPowerModeReader(QString sysfsRoot, ProfileLookup activePowerProfile)
    : m_sysfsRoot(std::move(sysfsRoot))
    , m_activePowerProfile(activePowerProfile ? std::move(activePowerProfile)
                                              : ProfileLookup([] { return PowerProfilesDaemon::activeProfile(); }))
{
}

bool LowPowerModeReader::isEnabled() const
{
    QFile platformProfile(m_sysfsRoot + QStringLiteral("/firmware/acpi/platform_profile"));
    if (platformProfile.open(QIODevice::ReadOnly) && platformProfile.read(64).trimmed() == "low-power")
        return true;
    const std::optional<QString> profile = m_activePowerProfile();
    return profile && *profile == QLatin1String("power-saver");
}
