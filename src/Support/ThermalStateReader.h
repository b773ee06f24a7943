#pragma once

#include "Support/ThermalState.h"

#include <QString>

// Reads the thermal state from the kernel's thermal zones under a sysfs root:
// <root>/class/thermal/thermal_zone*/temp against each zone's trip points. A zone at or
// above a "passive" trip is serious; above a "critical" trip less 5 °C is critical; the
// hottest zone decides. Missing or unreadable files count as nominal, never as errors.
class ThermalStateReader {
public:
    explicit ThermalStateReader(QString sysfsRoot = QStringLiteral("/sys"));

    ThermalState read() const;

private:
    QString m_sysfsRoot;
};
