#include "Common/TemporaryFolder.h"

#include "Support/BackgroundWorkPolicy.h"
#include "Support/ForegroundActivity.h"
#include "Support/LowPowerModeReader.h"
#include "Support/ThermalStateReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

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
    void useSystem(bool lowPowerMode, const char *temperature,
                   LowPowerModeReader::ProfileLookup daemon = [] { return std::optional<QString>(); })
    {
        if (lowPowerMode)
            m_sysfs.write(QStringLiteral("firmware/acpi/platform_profile"), "low-power\n");
        setTemperature(temperature);
        m_sysfs.write(QStringLiteral("class/thermal/thermal_zone0/trip_point_0_type"), "passive\n");
        m_sysfs.write(QStringLiteral("class/thermal/thermal_zone0/trip_point_0_temp"), "90000\n");
        m_sysfs.write(QStringLiteral("class/thermal/thermal_zone0/trip_point_1_type"), "critical\n");
        m_sysfs.write(QStringLiteral("class/thermal/thermal_zone0/trip_point_1_temp"), "105000\n");
        BackgroundWorkPolicy::setSystemStateReaders(LowPowerModeReader(m_sysfs.path(), std::move(daemon)),
                                                    ThermalStateReader(m_sysfs.path()));
    }

    void setTemperature(const char *temperature)
    {
        m_sysfs.write(QStringLiteral("class/thermal/thermal_zone0/temp"), temperature);
    }

    void TearDown() override { BackgroundWorkPolicy::resetSystemStateReaders(); }

private:
    TemporaryFolder m_sysfs;
};

// A stand-in for power-profiles-daemon that answers at once until told to hang: then its
// next answer waits for answer(), as a call into a wedged bus would.
class HangingDaemon {
public:
    std::optional<QString> activeProfile()
    {
        std::unique_lock lock(m_mutex);
        ++m_questions;
        m_changed.notify_all();
        if (m_hangOnNextQuestion) {
            m_hangOnNextQuestion = false;
            m_hanging = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return !m_hanging; });
        }
        return m_profile;
    }

    void hangOnNextQuestion()
    {
        std::lock_guard lock(m_mutex);
        m_hangOnNextQuestion = true;
    }

    // Blocks until a question hangs; returns how many questions were asked by then.
    int waitUntilHanging()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_hanging; });
        return m_questions;
    }

    // Answers the hanging question, and every later one, with profile.
    void answer(std::optional<QString> profile)
    {
        std::lock_guard lock(m_mutex);
        m_profile = std::move(profile);
        m_hanging = false;
        m_changed.notify_all();
    }

    void waitForQuestions(int count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this, count] { return m_questions >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<QString> m_profile;
    int m_questions = 0;
    bool m_hangOnNextQuestion = false;
    bool m_hanging = false;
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

// The watcher's reading hangs in its question to the daemon; checks made meanwhile answer
// from the last reading (a check that waited for the daemon would never return here),
// and the daemon's answer becomes the checks' answer once the reading ends.
TEST_F(BackgroundWorkPolicyTest, ChecksDoNotWaitForAHangingDaemon)
{
    const auto daemon = std::make_shared<HangingDaemon>();
    useSystem(false, "45000\n", [daemon] { return daemon->activeProfile(); });
    daemon->hangOnNextQuestion();
    const int hangingQuestion = daemon->waitUntilHanging();

    EXPECT_FALSE(BackgroundWorkPolicy::shouldDefer());

    daemon->answer(QStringLiteral("power-saver"));
    // The next question comes from the next reading, so the hanging one has been published.
    daemon->waitForQuestions(hangingQuestion + 1);
    EXPECT_TRUE(BackgroundWorkPolicy::shouldDefer());
}

// Heat announces nothing: the watcher's own readings find it, without new readers.
TEST_F(BackgroundWorkPolicyTest, WatcherNoticesHeatByItself)
{
    useSystem(false, "45000\n");
    ASSERT_FALSE(BackgroundWorkPolicy::shouldDefer());
    setTemperature("95000\n");
    while (!BackgroundWorkPolicy::shouldDefer())
        std::this_thread::sleep_for(10ms);
}
