/*
 * Tests the system state readers against controlled inputs. ThermalStateReader reads a temporary
 * sysfs tree of thermal zones. LowPowerModeReader reads a temporary platform_profile file plus an
 * injected daemon lookup. PowerProfilesDaemon follows a fake daemon object on a private D-Bus,
 * which answers property Get calls and sends PropertiesChanged. The table-driven tests build a
 * fresh TemporaryFolder for each case, so no file carries over from one case to the next.
 */
#include "Common/PrivateBus.h"
#include "Common/TemporaryFolder.h"

#include "Support/BootClock.h"
#include "Support/LowPowerModeReader.h"
#include "Support/PowerProfilesDaemon.h"
#include "Support/ThermalStateReader.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <vector>

namespace {

// One trip point, as the sysfs type text and temperature text; both are written verbatim with a
// trailing newline.
struct Trip {
    const char *type;
    const char *temperature;
};

// One thermal zone; its position in the vector gives the N of its thermal_zoneN directory.
struct Zone {
    const char *temperature; // nullptr: no temp file
    std::vector<Trip> trips;
};

// The name is only streamed into the failure message, to tell the cases apart.
struct ThermalCase {
    const char *name;
    std::vector<Zone> zones;
    ThermalState expected;
};

// Lays out class/thermal/thermal_zoneN/ with a fixed type file, an optional temp file and numbered
// trip_point_N_type and trip_point_N_temp pairs. For two zones with the laptop trips, this writes
// thermal_zone0 and thermal_zone1, each holding trip_point_0 and trip_point_1.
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
    // These cases pin the thresholds: 89999 stays nominal, 90000 reaches passive and is serious,
    // and 100000 (critical 105000 less 5000) is still serious. Only 100001 is critical. Passive
    // and critical are the only trip types that count, and a trip of 0, a negative one or an empty
    // one is ignored.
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
    // A sysfs root that does not exist reads as nominal, the same as a tree with no zones.
    EXPECT_EQ(ThermalStateReader(folder.filePath("absent")).read(), ThermalState::nominal);
}

TEST(LowPowerModeReader, EitherSourceTurnsItOnAndNeitherMeansOff)
{
    // platformProfile is written as given, newline included; daemonProfile is what the injected
    // lookup returns, and nullopt means the daemon gave no answer.
    struct Case {
        const char *name;
        const char *platformProfile; // nullptr: no such file
        std::optional<QString> daemonProfile;
        bool expected;
    };
    // Either source reporting its low-power name turns the mode on: low-power from the file,
    // power-saver from the daemon. The sixth case shows that power-saver wins over a balanced
    // platform file.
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
        // The reader asks this callable instead of a bus; it captures its own copy of the case's
        // profile, so it does not depend on the loop variable.
        const LowPowerModeReader reader(sysfs.path(), [profile = c.daemonProfile] { return profile; });
        EXPECT_EQ(reader.isEnabled(), c.expected) << c.name;
    }
}

TEST(LowPowerModeReader, WithoutALookupTakesTheFollowedProfile)
{
    const TemporaryFolder sysfs;
    // Built from the root alone, so a profile can be passed to isEnabled; without one, and with no
    // platform file, it reports off.
    const LowPowerModeReader reader(sysfs.path());
    EXPECT_TRUE(reader.isEnabled(QStringLiteral("power-saver")));
    EXPECT_FALSE(reader.isEnabled(QStringLiteral("balanced")));
    EXPECT_FALSE(reader.isEnabled());
}

namespace {

// Bus name, object path and properties interface under which the follower looks for the daemon's
// active profile.
const QString powerProfilesService = QStringLiteral("net.hadess.PowerProfiles");
const QString powerProfilesPath = QStringLiteral("/net/hadess/PowerProfiles");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// power-profiles-daemon's object as far as its active profile goes: answers Get and
// announces changes with PropertiesChanged.
class FakePowerProfilesDaemon final : public QDBusVirtualObject {
public:
    // The object is registered at the daemon's path at once, but the service name is claimed only
    // by joinBus, so the test decides when the daemon appears.
    explicit FakePowerProfilesDaemon(QDBusConnection bus)
        : m_bus(std::move(bus))
    {
        m_bus.registerVirtualObject(powerProfilesPath, this);
    }

    QString introspect(const QString &) const override { return {}; }

    // Answers only Properties.Get, with the current profile in a variant, whatever property is
    // asked for; returning false leaves every other message unhandled. The mutex keeps this read
    // from overlapping setProfile.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != propertiesInterface || message.member() != QLatin1String("Get"))
            return false;
        std::lock_guard lock(m_mutex);
        return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(m_profile))));
    }

    // Changes the profile without a word; announce() sends the signal.
    void setProfile(const QString &profile)
    {
        std::lock_guard lock(m_mutex);
        m_profile = profile;
    }

    // Sends PropertiesChanged with the given interface as its first argument, ActiveProfile in the
    // changed map and an empty invalidated list; m_profile is left alone, so callers set both.
    void announce(const QString &interface, const QString &profile)
    {
        QDBusMessage changed = QDBusMessage::createSignal(powerProfilesPath, propertiesInterface,
                                                          QStringLiteral("PropertiesChanged"));
        changed << interface << QVariantMap {{QStringLiteral("ActiveProfile"), profile}} << QStringList();
        m_bus.send(changed);
    }

    // Claiming and releasing the name makes the daemon appear and vanish for anyone watching it,
    // while the object stays registered on the connection.
    void joinBus() { m_bus.registerService(powerProfilesService); }
    void leaveBus() { m_bus.unregisterService(powerProfilesService); }

private:
    QDBusConnection m_bus;
    std::mutex m_mutex;
    // What Get answers; it starts as balanced, the first profile the follower is expected to
    // report.
    QString m_profile = QStringLiteral("balanced");
};

} // namespace

// Every profile the follower takes on, in order: the first answer, signalled changes (but
// not another interface's), the daemon leaving the bus, and its answer when it is back.
TEST(PowerProfilesDaemon, FollowsTheActiveProfileThroughSignalsAndRestarts)
{
    const PrivateBus bus;
    FakePowerProfilesDaemon fake(QDBusConnection::connectToBus(bus.address(), QStringLiteral("fake-daemon")));
    fake.joinBus();

    // The follower has a connection of its own, so it reaches the fake only through the bus.
    PowerProfilesDaemon daemon(QDBusConnection::connectToBus(bus.address(), QStringLiteral("follower")));
    std::vector<std::optional<QString>> taken;
    QObject::connect(&daemon, &PowerProfilesDaemon::activeProfileChanged,
                     [&] { taken.push_back(daemon.activeProfile()); });
    // Spins the event loop, blocking for new events, until at least count profiles were reported;
    // there is no timeout, so a missing report hangs the test.
    const auto waitForProfiles = [&taken](std::size_t count) {
        while (taken.size() < count)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };

    waitForProfiles(1);
    // Announced for another interface and so expected to be ignored: the second report must be
    // power-saver, not performance.
    fake.announce(QStringLiteral("net.hadess.Other"), QStringLiteral("performance"));
    // The stored profile is updated first so that any later Get agrees with the announcement.
    fake.setProfile(QStringLiteral("power-saver"));
    fake.announce(powerProfilesService, QStringLiteral("power-saver"));
    waitForProfiles(2);
    // Losing the bus name must produce a report of no profile, the nullopt third entry.
    fake.leaveBus();
    waitForProfiles(3);
    // Nothing announces performance, so the follower can only learn it by asking with Get once the
    // name is back.
    fake.setProfile(QStringLiteral("performance"));
    fake.joinBus();
    waitForProfiles(4);

    const std::vector<std::optional<QString>> expected = {QStringLiteral("balanced"), QStringLiteral("power-saver"),
                                                          std::nullopt, QStringLiteral("performance")};
    EXPECT_EQ(taken, expected);
    EXPECT_EQ(daemon.activeProfile(), QStringLiteral("performance"));
}

TEST(PowerProfilesDaemon, UnreachableBusGivesNoProfile)
{
    const TemporaryFolder folder;
    // A socket path inside a fresh folder that nothing listens on, so the connection fails and the
    // follower has no profile.
    const QString address = QStringLiteral("unix:path=") + folder.filePath("no-bus-here");
    const PowerProfilesDaemon daemon(QDBusConnection::connectToBus(address, QStringLiteral("nowhere")));
    EXPECT_EQ(daemon.activeProfile(), std::nullopt);
}
