#include "Common/TemporaryFolder.h"

#include "Support/BootClock.h"
#include "Support/LowPowerModeReader.h"
#include "Support/PowerProfilesDaemon.h"
#include "Support/ThermalStateReader.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

struct Trip {
    const char *type;
    const char *temperature;
};

struct Zone {
    const char *temperature; // nullptr: no temp file
    std::vector<Trip> trips;
};

struct ThermalCase {
    const char *name;
    std::vector<Zone> zones;
    ThermalState expected;
};

void writeZones(const TemporaryFolder &sysfs, const std::vector<Zone> &zones)
{
    for (std::size_t z = 0; z < zones.size(); ++z) {
        const QString zone = QStringLiteral("class/thermal/thermal_zone%1/").arg(z);
        sysfs.write(zone + QStringLiteral("type"), "acpitz\n");
        if (zones[z].temperature)
            sysfs.write(zone + QStringLiteral("temp"), QByteArray(zones[z].temperature) + '\n');
        for (std::size_t t = 0; t < zones[z].trips.size(); ++t) {
            sysfs.write(zone + QStringLiteral("trip_point_%1_type").arg(t), QByteArray(zones[z].trips[t].type) + '\n');
            sysfs.write(zone + QStringLiteral("trip_point_%1_temp").arg(t),
                        QByteArray(zones[z].trips[t].temperature) + '\n');
        }
    }
}

} // namespace

TEST(ThermalStateReader, ReadsTheHottestZoneAgainstItsTripPoints)
{
    const std::vector<Trip> laptop = {{"passive", "90000"}, {"critical", "105000"}};
    const std::vector<ThermalCase> cases = {
        {"no thermal zones", {}, ThermalState::nominal},
        {"below passive", {{"89999", laptop}}, ThermalState::nominal},
        {"at passive", {{"90000", laptop}}, ThermalState::serious},
        {"exactly critical less 5 degrees", {{"100000", laptop}}, ThermalState::serious},
        {"over critical less 5 degrees", {{"100001", laptop}}, ThermalState::critical},
        {"hottest of two zones decides", {{"40000", laptop}, {"95000", laptop}}, ThermalState::serious},
        {"active and hot trips do not count", {{"80000", {{"active", "50000"}, {"hot", "60000"}}}}, ThermalState::nominal},
        {"zone without temperature", {{nullptr, laptop}}, ThermalState::nominal},
        {"unreadable temperature", {{"n/a", laptop}}, ThermalState::nominal},
        {"unused trip reported as zero", {{"45000", {{"passive", "0"}, {"critical", "-273200"}}}}, ThermalState::nominal},
        {"trip without temperature value", {{"95000", {{"passive", ""}}}}, ThermalState::nominal},
    };
    for (const ThermalCase &c : cases) {
        const TemporaryFolder sysfs;
        writeZones(sysfs, c.zones);
        EXPECT_EQ(ThermalStateReader(sysfs.path()).read(), c.expected) << c.name;
    }
}

TEST(ThermalStateReader, MissingSysfsRootIsNominal)
{
    const TemporaryFolder folder;
    EXPECT_EQ(ThermalStateReader(folder.filePath("absent")).read(), ThermalState::nominal);
}

TEST(LowPowerModeReader, EitherSourceTurnsItOnAndNeitherMeansOff)
{
    struct Case {
        const char *name;
        const char *platformProfile; // nullptr: no such file
        std::optional<QString> daemonProfile;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"no sources", nullptr, std::nullopt, false},
        {"platform profile low-power", "low-power\n", std::nullopt, true},
        {"platform profile balanced", "balanced\n", std::nullopt, false},
        {"daemon power-saver", nullptr, QStringLiteral("power-saver"), true},
        {"daemon balanced", "balanced\n", QStringLiteral("balanced"), false},
        {"daemon power-saver beats a balanced platform", "balanced\n", QStringLiteral("power-saver"), true},
        {"empty platform profile", "", std::nullopt, false},
    };
    for (const Case &c : cases) {
        const TemporaryFolder sysfs;
        if (c.platformProfile)
            sysfs.write(QStringLiteral("firmware/acpi/platform_profile"), c.platformProfile);
        const LowPowerModeReader reader(sysfs.path(), [profile = c.daemonProfile] { return profile; });
        EXPECT_EQ(reader.isEnabled(), c.expected) << c.name;
    }
}

// No bus at the address: the answer is "no profile", promptly, not a hang.
TEST(PowerProfilesDaemon, UnreachableBusGivesNoProfile)
{
    const TemporaryFolder folder;
    const QString address = QStringLiteral("unix:path=") + folder.filePath("no-bus-here");
    EXPECT_EQ(PowerProfilesDaemon::activeProfile(address), std::nullopt);
}
