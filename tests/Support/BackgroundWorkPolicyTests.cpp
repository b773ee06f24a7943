#include "Common/TemporaryFolder.h"

#include "Support/BackgroundWorkPolicy.h"
#include "Support/ForegroundActivity.h"
#include "Support/LowPowerModeReader.h"
#include "Support/ThermalStateReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

using namespace std::chrono_literals;

TEST(ForegroundActivity, RecentForLessThanThreeSeconds)
{
    ForegroundActivity activity;
    const BootClock::time_point stamp = BootClock::now();
    EXPECT_FALSE(activity.isRecent(stamp));

    activity.record(stamp);
    EXPECT_TRUE(activity.isRecent(stamp));
    EXPECT_TRUE(activity.isRecent(stamp + 2900ms));
    EXPECT_FALSE(activity.isRecent(stamp + 3s));
    EXPECT_FALSE(activity.isRecent(stamp + 10s));

    activity.record(stamp + 10s);
    EXPECT_TRUE(activity.isRecent(stamp + 11s));
}

namespace {

// Points the policy at a fake sysfs tree without a power profile daemon, and back at the
// real system afterwards.
class BackgroundWorkPolicyTest : public ::testing::Test {
protected:
    void useSystem(bool lowPowerMode, const char *temperature)
    {
        if (lowPowerMode)
            m_sysfs.write(QStringLiteral("firmware/acpi/platform_profile"), "low-power\n");
        m_sysfs.write(QStringLiteral("class/thermal/thermal_zone0/temp"), temperature);
        m_sysfs.write(QStringLiteral("class/thermal/thermal_zone0/trip_point_0_type"), "passive\n");
        m_sysfs.write(QStringLiteral("class/thermal/thermal_zone0/trip_point_0_temp"), "90000\n");
        m_sysfs.write(QStringLiteral("class/thermal/thermal_zone0/trip_point_1_type"), "critical\n");
        m_sysfs.write(QStringLiteral("class/thermal/thermal_zone0/trip_point_1_temp"), "105000\n");
        BackgroundWorkPolicy::setSystemStateReaders(
            LowPowerModeReader(m_sysfs.path(), [] { return std::optional<QString>(); }),
            ThermalStateReader(m_sysfs.path()));
    }

    void TearDown() override { BackgroundWorkPolicy::resetSystemStateReaders(); }

private:
    TemporaryFolder m_sysfs;
};

} // namespace

TEST_F(BackgroundWorkPolicyTest, CoolComputerWithoutLowPowerModeDoesNotDefer)
{
    useSystem(false, "45000\n");
    EXPECT_FALSE(BackgroundWorkPolicy::shouldDefer());
}

TEST_F(BackgroundWorkPolicyTest, LowPowerModeDefersWhateverTheActivity)
{
    useSystem(true, "45000\n");
    EXPECT_TRUE(BackgroundWorkPolicy::shouldDefer());
    EXPECT_TRUE(BackgroundWorkPolicy::shouldDeferBackgroundWork());
}

TEST_F(BackgroundWorkPolicyTest, SeriousAndCriticalHeatDefer)
{
    for (const char *temperature : {"90000\n", "104000\n"}) {
        useSystem(false, temperature);
        EXPECT_TRUE(BackgroundWorkPolicy::shouldDefer()) << temperature;
    }
}

TEST_F(BackgroundWorkPolicyTest, RecordedActivityDefersBackgroundWorkButNotTheSystemCheck)
{
    useSystem(false, "45000\n");
    BackgroundWorkPolicy::recordActivity();
    EXPECT_TRUE(BackgroundWorkPolicy::recentlyActive());
    EXPECT_TRUE(BackgroundWorkPolicy::shouldDeferBackgroundWork());
    EXPECT_FALSE(BackgroundWorkPolicy::shouldDefer());
}
