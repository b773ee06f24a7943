/*
 * Tests the launch data a new instance passes to a running one. ShowRequest encodes a startup ID
 * and an activation token as one newline-ended line and parses such lines back, accepting older
 * and newer forms and refusing everything else. LaunchActivation reads the click time out of a
 * startup ID and keeps only printable values from the environment. StartupNotification builds the
 * remove message, quoting IDs where the protocol needs it.
 */
#include "App/Shell/LaunchActivation.h"
#include "App/Shell/ShowRequest.h"
#include "App/Shell/StartupNotification.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <utility>

// Beside the type, where GoogleTest looks for it.
static void PrintTo(const LaunchActivation &launch, std::ostream *out)
{
    *out << "{startup ID \"" << launch.startupId.constData() << "\", token \"" << launch.activationToken.constData()
         << "\"}";
}

namespace {

// A value exactly at the limit, which is still kept. One of the parse cases appends a single 'x'
// to push a value past it.
const QByteArray longest(LaunchActivation::maxLength, 'x');

}

// What launchers give: a GNOME Shell ID names the application as it is shown, spaces
// included; values the request's own syntax uses must come through unchanged too.
TEST(ShowRequestTest, CarriesWhatTheLauncherGaveToTheRunningInstance)
{
    const struct {
        const char *name;
        LaunchActivation launch;
    } cases[] = {
        {"nothing", {}},
        {"an X11 startup ID", {"xfce4-panel-1234-host-marovi-0_TIME4711", {}}},
        {"a Wayland token", {{}, "kwin-42"}},
        {"both, as GNOME Shell gives them", {"gnome-shell/Text Editor/2345-0-host_TIME99", "gnome-shell/Text Editor/2345-0-host_TIME99"}},
        {"the request's own signs", {"a=b c%20d\\\"e", "show startup-id=x"}},
        {"the longest value", {longest, longest}},
    };
    // Every encoded line stays within ShowRequest::maxLength and holds exactly one newline.
    // Parsing it gives back each value as LaunchActivation::kept leaves it. The case with '=',
    // spaces, '%', quotes and a backslash shows that the encoding's escaping round-trips.
    for (const auto &example : cases) {
        SCOPED_TRACE(example.name);
        const QByteArray line = ShowRequest::encode(example.launch);
        EXPECT_LE(line.size(), ShowRequest::maxLength);
        EXPECT_EQ(line.count('\n'), 1);
        EXPECT_EQ(ShowRequest::parse(line),
                  std::make_optional(LaunchActivation {LaunchActivation::kept(example.launch.startupId),
                                                       LaunchActivation::kept(example.launch.activationToken)}));
    }
    // A launch given nothing asks as earlier versions did, which every running instance answers.
    EXPECT_EQ(ShowRequest::encode({}), "show\n");
}

// The running instance takes what earlier and later versions send, and only text it can pass
// on as it is; a line that asks for something else, or runs on beyond any request, is none.
TEST(ShowRequestTest, TakesOnlyRequestsAndOnlyValuesItCanPassOn)
{
    const struct {
        const char *name;
        QByteArray line;
        std::optional<LaunchActivation> launch;
    } cases[] = {
        {"the bare request of earlier versions", "show\n", LaunchActivation {}},
        {"a field of a later version", "show colour=blue startup-id=a_TIME1\n", LaunchActivation {"a_TIME1", {}}},
        {"a field without a value", "show startup-id activation-token=t\n", LaunchActivation {{}, "t"}},
        {"a control character", "show startup-id=a%0Ab activation-token=t\n", LaunchActivation {{}, "t"}},
        {"a byte beyond ASCII", "show startup-id=a%C3%A9 activation-token=t\n", LaunchActivation {{}, "t"}},
        {"a value too long", "show activation-token=" + longest + "x startup-id=s\n", LaunchActivation {"s", {}}},
        {"an answer", "shown\n", std::nullopt},
        {"another word", "showing startup-id=s\n", std::nullopt},
        {"a line not ended", "show", std::nullopt},
        {"an empty line", "\n", std::nullopt},
        {"a line longer than any request", "show " + QByteArray(ShowRequest::maxLength, ' ') + '\n', std::nullopt},
    };
    for (const auto &example : cases) {
        SCOPED_TRACE(example.name);
        EXPECT_EQ(ShowRequest::parse(example.line), example.launch);
    }
}

// The time is the digits after the last "_TIME", read as an unsigned 32-bit number, so
// "a_TIME1_TIME2" gives 2. No digits, a sign, trailing letters, zero, or 4294967296 (one past the
// 32-bit range) give nullopt.
TEST(LaunchActivationTest, TheStartupIdCarriesTheTimeOfTheClick)
{
    const struct {
        QByteArray startupId;
        std::optional<uint32_t> time;
    } cases[] = {
        {"host;1612345678;123456;1234_TIME4711", 4711},
        {"gnome-shell/Text Editor/2345-0-host_TIME4294967295", 4294967295u},
        {"a_TIME1_TIME2", 2},
        {"marovi-1234", std::nullopt},
        {"marovi_TIME", std::nullopt},
        {"marovi_TIME12a", std::nullopt},
        {"marovi_TIME+12", std::nullopt},
        {"marovi_TIME0", std::nullopt},
        {"marovi_TIME4294967296", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &example : cases) {
        SCOPED_TRACE(example.startupId.constData());
        EXPECT_EQ((LaunchActivation {example.startupId, {}}.startupTime()), example.time);
    }
}

TEST(LaunchActivationTest, KeepsOnlyPrintableTextFromTheEnvironment)
{
    const QByteArray startupId = qgetenv("DESKTOP_STARTUP_ID");
    const QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
    // Restores both variables afterwards. A null value means the variable was unset before, so it
    // is unset again rather than set to empty.
    const auto restore = qScopeGuard([&] {
        for (const auto &[name, value] : {std::pair {"DESKTOP_STARTUP_ID", startupId}, {"XDG_ACTIVATION_TOKEN", token}})
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
    });
    qputenv("DESKTOP_STARTUP_ID", "gnome-shell/Text Editor/2345-0-host_TIME99");
    // The tab makes the whole token unprintable, so it is dropped while the ID, spaces included,
    // is kept.
    qputenv("XDG_ACTIVATION_TOKEN", "token\tafter a tab");
    EXPECT_EQ(LaunchActivation::fromEnvironment(),
              (LaunchActivation {"gnome-shell/Text Editor/2345-0-host_TIME99", {}}));
    qunsetenv("DESKTOP_STARTUP_ID");
    qputenv("XDG_ACTIVATION_TOKEN", "kwin-42");
    EXPECT_EQ(LaunchActivation::fromEnvironment(), (LaunchActivation {{}, "kwin-42"}));
}

// As the startup notification protocol quotes a value: a launcher's own parser reads back the
// ID it made.
TEST(StartupNotificationTest, TheRemoveMessageNamesTheLaunchAsItsLauncherReadsIt)
{
    // Plain IDs, semicolons included, stay bare. An ID with a space is put in quotes, and inside
    // quotes every '"' and '\' gets a backslash before it.
    const struct {
        QByteArray startupId;
        QByteArray message;
    } cases[] = {
        {"xfce4-panel-1234-host-marovi-0_TIME4711", "remove: ID=xfce4-panel-1234-host-marovi-0_TIME4711"},
        {"host;1612345678;123456;1234_TIME4711", "remove: ID=host;1612345678;123456;1234_TIME4711"},
        {"gnome-shell/Text Editor/1-0-host_TIME9", "remove: ID=\"gnome-shell/Text Editor/1-0-host_TIME9\""},
        {"a\"b\\c", "remove: ID=\"a\\\"b\\\\c\""},
    };
    for (const auto &example : cases) {
        SCOPED_TRACE(example.startupId.constData());
        EXPECT_EQ(StartupNotification::removeMessage(example.startupId), example.message);
    }
}
