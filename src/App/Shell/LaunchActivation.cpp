/*
 * Reads both launch values from the environment, passes each through one check, and parses a
 * timestamp off the end of the startup ID.
 */
#include "App/Shell/LaunchActivation.h"

#include <algorithm>
#include <limits>

LaunchActivation LaunchActivation::fromEnvironment()
{
    return {kept(qgetenv("DESKTOP_STARTUP_ID")), kept(qgetenv("XDG_ACTIVATION_TOKEN"))};
}

QByteArray LaunchActivation::kept(const QByteArray &value)
{
    const bool printable = std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
    return printable && value.size() <= maxLength ? value : QByteArray();
}

std::optional<uint32_t> LaunchActivation::startupTime() const
{
    const QByteArray marker = "_TIME";
    // The last "_TIME" counts, so "a_TIME1_TIME42" gives 42.
    const qsizetype at = startupId.lastIndexOf(marker);
    if (at < 0)
        return std::nullopt;
    const QByteArray digits = startupId.mid(at + marker.size());
    // toULongLong would take a sign or surrounding spaces as well.
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    bool ok = false;
    const qulonglong time = digits.toULongLong(&ok);
    // Values wider than 32 bits are dropped, not truncated: 4294967296 gives none.
    if (!ok || time == 0 || time > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    return uint32_t(time);
}
