#include "App/Views/Throttle.h"
#include "Support/ManualWakes.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(Throttle, DeliversTheFirstChangeAtOnceAndTheLatestAtEachIntervalsEnd)
{
    ManualWakes wakes;
    int value = 0;
    QList<int> delivered;
    Throttle throttle(200ms, [&] { delivered.append(value); }, wakes.sleep());

    value = 1;
    throttle.notify();
    EXPECT_EQ(delivered, QList<int>({1}));

    // Changes within the interval go out once, with the latest value, when it ends.
    for (const int next : {2, 3, 4}) {
        value = next;
        throttle.notify();
    }
    EXPECT_EQ(delivered, QList<int>({1}));
    ASSERT_TRUE(wakes.fire(0.2));
    EXPECT_EQ(delivered, QList<int>({1, 4}));

    // That delivery began another interval; it ends quietly when nothing came.
    value = 5;
    throttle.notify();
    EXPECT_EQ(delivered, QList<int>({1, 4}));
    ASSERT_TRUE(wakes.fire(0.2));
    EXPECT_EQ(delivered, QList<int>({1, 4, 5}));
    ASSERT_TRUE(wakes.fire(0.2));
    EXPECT_EQ(delivered, QList<int>({1, 4, 5}));
    EXPECT_EQ(wakes.pending(), 0);

    // Idle again: the next change goes out at once.
    value = 6;
    throttle.notify();
    EXPECT_EQ(delivered, QList<int>({1, 4, 5, 6}));
}

TEST(Throttle, DeliversNothingOnceDestroyed)
{
    ManualWakes wakes;
    int deliveries = 0;
    auto throttle = std::make_unique<Throttle>(2000ms, [&] { ++deliveries; }, wakes.sleep());
    throttle->notify();
    throttle->notify();
    throttle.reset();
    wakes.fireAll();
    EXPECT_EQ(deliveries, 1);
}

}
