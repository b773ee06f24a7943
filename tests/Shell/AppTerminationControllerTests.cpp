#include "App/Shell/AppTerminationController.h"
#include "Model/MaroviError.h"
#include "Support/CoroutineWaitList.h"
#include "Views/ViewTestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

enum class Hook { finishes, fails, hangs };

struct HookRun {
    int runs = 0;
    bool ended = false;
    std::shared_ptr<CoroutineWaitList> gate = std::make_shared<CoroutineWaitList>();
};

QCoro::Task<void> runHook(Hook behaviour, std::shared_ptr<HookRun> run)
{
    ++run->runs;
    if (behaviour == Hook::hangs)
        co_await *run->gate;
    run->ended = true;
    if (behaviour == Hook::fails)
        throw MaroviError(QStringLiteral("The coordinator could not stop."));
}

}

// Whatever the hook does, the termination goes ahead exactly once: when the hook ends
// (also by failing), or when the watchdog gives up on a hook that hangs, which may then
// end later without a second reply. Later requests start nothing.
TEST(AppTerminationController, RepliesOnceByTheHookOrByTheWatchdog)
{
    const struct {
        const char *name;
        Hook hook;
        std::chrono::milliseconds timeout;
        bool repliedBeforeHookEnded;
    } cases[] = {
        {"hook finishes", Hook::finishes, std::chrono::hours(1), false},
        {"hook fails", Hook::fails, std::chrono::hours(1), false},
        {"hook hangs", Hook::hangs, 50ms, true},
    };
    for (const auto &c : cases) {
        AppTerminationController controller(c.timeout);
        auto run = std::make_shared<HookRun>();
        int replies = 0;
        bool hookEndedAtReply = false;
        const auto hook = [hook = c.hook, run] { return runHook(hook, run); };
        const auto reply = [&] {
            ++replies;
            hookEndedAtReply = run->ended;
        };
        controller.request(hook, reply);
        EXPECT_TRUE(controller.isRequested()) << c.name;
        ASSERT_TRUE(waitUntil([&] { return replies > 0; })) << c.name;
        EXPECT_EQ(hookEndedAtReply, !c.repliedBeforeHookEnded) << c.name;
        EXPECT_TRUE(controller.hasReplied()) << c.name;

        // A second request, and the late end of a hook the watchdog gave up on.
        controller.request(hook, reply);
        run->gate->complete();
        ASSERT_TRUE(waitUntil([&] { return run->ended; })) << c.name;
        QTest::qWait(c.timeout < 1s ? 4 * c.timeout.count() : 50);
        EXPECT_EQ(run->runs, 1) << c.name;
        EXPECT_EQ(replies, 1) << c.name;
    }
}
