/*
 * Derives one ThermalState from sysfs on each call, keeping nothing between calls: read() lists
 * the thermal zones, zoneState() rates one zone by comparing its temperature with each trip point,
 * and the worst rating wins through std::max, which relies on the enum running from nominal up to
 * critical.
 */
#include "Support/ThermalStateReader.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <optional>

namespace {

// Kernel temperatures are millidegrees Celsius.
constexpr long long criticalMarginMillidegrees = 5000;

std::optional<long long> readMillidegrees(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    // Anything that does not parse whole as an integer after trimming, such as an empty file,
    // gives nullopt.
    const long long value = file.read(64).trimmed().toLongLong(&ok);
    return ok ? std::optional<long long>(value) : std::nullopt;
}

QByteArray readWord(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(64).trimmed();
}

ThermalState zoneState(const QDir &zone)
{
    const std::optional<long long> temperature = readMillidegrees(zone.filePath(QStringLiteral("temp")));
    if (!temperature)
        return ThermalState::nominal;
    ThermalState state = ThermalState::nominal;
    const QStringList tripTypes = zone.entryList({QStringLiteral("trip_point_*_type")}, QDir::Files);
    for (const QString &typeFile : tripTypes) {
        const QByteArray type = readWord(zone.filePath(typeFile));
        QString temperatureFile = typeFile;
        // Swaps the trailing "type" for "temp", so trip_point_2_type pairs with trip_point_2_temp.
        temperatureFile.replace(temperatureFile.size() - 4, 4, QStringLiteral("temp"));
        const std::optional<long long> trip = readMillidegrees(zone.filePath(temperatureFile));
        // Some firmware reports unused trips as 0 or below; taken literally they would
        // make every zone permanently hot and stop background work for good.
        if (!trip || *trip <= 0)
            continue;
        // With a critical trip at 100000, any reading above 95000 is critical; a passive trip
        // counts from the reading equal to it, and a trip of any other type is ignored.
        if (type == "critical" && *temperature > *trip - criticalMarginMillidegrees)
            state = std::max(state, ThermalState::critical);
        else if (type == "passive" && *temperature >= *trip)
            state = std::max(state, ThermalState::serious);
    }
    return state;
}

} // namespace

ThermalStateReader::ThermalStateReader(QString sysfsRoot)
    : m_sysfsRoot(std::move(sysfsRoot))
{
}

ThermalState ThermalStateReader::read() const
{
    const QDir thermal(m_sysfsRoot + QStringLiteral("/class/thermal"));
    ThermalState state = ThermalState::nominal;
    const QStringList zones = thermal.entryList({QStringLiteral("thermal_zone*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    // With no zones at all the state stays nominal.
    for (const QString &zone : zones)
        state = std::max(state, zoneState(QDir(thermal.filePath(zone))));
    return state;
}
