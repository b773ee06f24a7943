#include "App/Shell/ToastModel.h"
#include "Support/CoroutineWaitList.h"
#include "Support/ManualWakes.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(ToastModel, ShowsAtOnceAndHidesTwoSecondsAfterTheLastMessage)
{
    ManualWakes wakes;
    ToastModel toast(wakes.sleep());
    EXPECT_FALSE(toast.isVisible());

    toast.show(QStringLiteral("Opened Lease.pdf"));
    EXPECT_TRUE(toast.isVisible());
    EXPECT_EQ(toast.message(), QStringLiteral("Opened Lease.pdf"));
    EXPECT_EQ(wakes.requested(), QList<double>({2.0}));

    // A second later the next message replaces the text at once and starts the time again.
    toast.show(QStringLiteral("Copied file info"));
    EXPECT_TRUE(toast.isVisible());
    EXPECT_EQ(toast.message(), QStringLiteral("Copied file info"));
    EXPECT_EQ(wakes.requested(), QList<double>({2.0, 2.0}));
    // The first message's time is up: it no longer hides anything.
    EXPECT_EQ(wakes.pending(), 1);
    wakes.fireAll();
    EXPECT_FALSE(toast.isVisible());
    EXPECT_EQ(toast.message(), QStringLiteral("Copied file info"));
}

// Sleeps that end only when the test says, even once cancelled: a timer that had already
// fired when the next message came.
std::vector<std::shared_ptr<CoroutineWaitList>> stubbornSleeps;

QCoro::Task<void> stubbornSleep(std::chrono::nanoseconds, CancellationToken)
{
    auto gate = std::make_shared<CoroutineWaitList>();
    stubbornSleeps.push_back(gate);
    co_await *gate;
}

TEST(ToastModel, TheEarlierMessagesTimeNeverHidesTheLaterOne)
{
    stubbornSleeps.clear();
    ToastModel toast(&stubbornSleep);
    toast.show(QStringLiteral("first"));
    toast.show(QStringLiteral("second"));
    ASSERT_EQ(stubbornSleeps.size(), 2u);

    stubbornSleeps.front()->complete();
    QCoreApplication::processEvents();
    EXPECT_TRUE(toast.isVisible());

    stubbornSleeps.back()->complete();
    QCoreApplication::processEvents();
    EXPECT_FALSE(toast.isVisible());
}

TEST(ToastModel, TheSameMessageAgainStartsTheTimeAgain)
{
    ManualWakes wakes;
    ToastModel toast(wakes.sleep());
    QSignalSpy messages(&toast, &ToastModel::messageChanged);
    toast.show(QStringLiteral("Exported 3 results"));
    toast.show(QStringLiteral("Exported 3 results"));
    EXPECT_EQ(messages.count(), 1);
    EXPECT_EQ(wakes.pending(), 1);
    EXPECT_TRUE(toast.isVisible());
}

}
