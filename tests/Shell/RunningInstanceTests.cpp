#include "Common/TemporaryFolder.h"
#include "Extractors/ExtractionWorker.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <poll.h>
#include <signal.h>

namespace {

using namespace std::chrono_literals;

const QString applicationExecutable = QStringLiteral(MAROVI_APPLICATION_EXECUTABLE);

template<typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

// The test's own connection to the X server the launches show their windows on: it sees
// every top-level window, which one has the keyboard focus and which one is on top, and it
// has a window of its own for the application the person went on in. It follows startup
// notifications as a launcher does.
class XDisplay {
public:
    XDisplay()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        m_processAtom = atom("_NET_WM_PID");
        m_startupInfoBegin = atom("_NET_STARTUP_INFO_BEGIN");
        m_startupInfo = atom("_NET_STARTUP_INFO");
        // Every window mapped on the screen from now on is reported, and every startup
        // notification: its messages come to those who follow property changes on the root.
        const uint32_t mappedAndNotified = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mappedAndNotified);
        m_ownWindow = xcb_generate_id(m_connection);
        const uint32_t changed = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_ownWindow, m_root, 0, 0, screen->width_in_pixels,
                          screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_EVENT_MASK, &changed);
        xcb_flush(m_connection);
    }
    ~XDisplay() { xcb_disconnect(m_connection); }
    XDisplay(const XDisplay &) = delete;
    XDisplay &operator=(const XDisplay &) = delete;

    bool isOpen() const
    {
        return !xcb_connection_has_error(m_connection) && m_processAtom != XCB_ATOM_NONE
            && m_startupInfoBegin != XCB_ATOM_NONE && m_startupInfo != XCB_ATOM_NONE;
    }

    // The top-level windows, bottom first.
    std::vector<xcb_window_t> stack() const
    {
        ReplyPointer<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr), &std::free);
        if (!tree)
            return {};
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        return {children, children + xcb_query_tree_children_length(tree.get())};
    }

    // The shown window of the process, not counting its menus and tooltips.
    std::optional<xcb_window_t> shownWindowOf(qint64 process) const
    {
        for (const xcb_window_t window : stack()) {
            ReplyPointer<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window),
                                                nullptr),
                &std::free);
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || attributes->override_redirect)
                continue;
            ReplyPointer<xcb_get_property_reply_t> owner(
                xcb_get_property_reply(
                    m_connection,
                    xcb_get_property(m_connection, 0, window, m_processAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr),
                &std::free);
            if (owner && xcb_get_property_value_length(owner.get()) == 4
                && *static_cast<const uint32_t *>(xcb_get_property_value(owner.get())) == process)
                return window;
        }
        return std::nullopt;
    }

    xcb_window_t focus() const
    {
        ReplyPointer<xcb_get_input_focus_reply_t> focus(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr), &std::free);
        return focus ? focus->focus : xcb_window_t(XCB_WINDOW_NONE);
    }

    bool isAbove(xcb_window_t upper, xcb_window_t lower) const
    {
        const std::vector<xcb_window_t> windows = stack();
        const auto upperAt = std::find(windows.begin(), windows.end(), upper);
        const auto lowerAt = std::find(windows.begin(), windows.end(), lower);
        return upperAt != windows.end() && lowerAt != windows.end() && upperAt > lowerAt;
    }

    // Whether a second went by without a change to the window's properties, looked at for
    // at most a minute. A client in the background learns the server's time from such
    // changes, and from nothing else while the pointer stays where it is.
    bool waitUntilQuiet(xcb_window_t window)
    {
        const uint32_t changed = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &changed);
        std::optional<xcb_timestamp_t> now = serverTime();
        if (!now)
            return false;
        m_lastChange[window] = *now;
        return waitUntil([&] {
            now = serverTime();
            return now && *now - m_lastChange[window] >= 1000;
        });
    }

    // Shows the test's window on top with the keyboard focus: the person went on in another
    // application. The focus comes to it once more after the server's clock has moved on
    // from what showing it told the other clients, as when the person types there a while
    // later: from then on no event tells them the time.
    xcb_window_t showWindowOfItsOwn()
    {
        xcb_map_window(m_connection, m_ownWindow);
        const uint32_t top = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(m_connection, m_ownWindow, XCB_CONFIG_WINDOW_STACK_MODE, &top);
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_PARENT, m_ownWindow, XCB_CURRENT_TIME);
        const std::optional<xcb_timestamp_t> shown = serverTime();
        std::optional<xcb_timestamp_t> now = shown;
        while (now && *now <= *shown)
            now = serverTime();
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_PARENT, m_ownWindow, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
        return m_ownWindow;
    }

    // The windows mapped since the last call, up to the server's state now.
    std::vector<xcb_window_t> takeMapped()
    {
        focus();
        takeEvents();
        return std::exchange(m_mapped, {});
    }

    // Whether the launch with this startup ID was ended, as far as the messages taken so far
    // tell.
    bool hasEnded(const QByteArray &startupId) const
    {
        const QByteArray removal = "remove: ID=" + startupId;
        return std::find(m_startupMessages.begin(), m_startupMessages.end(), removal) != m_startupMessages.end();
    }

    // Whether condition came true before the deadline, by default within a minute, which only
    // a hang reaches; looked at again at each event from the server, and at least every 50 ms.
    bool waitUntil(const std::function<bool()> &condition, QDeadlineTimer deadline = QDeadlineTimer(1min))
    {
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            pollfd server {xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&server, 1, 50);
            takeEvents();
        }
        return true;
    }

    // The server's time now, from a change to a property of the test's window; none when the
    // connection broke.
    std::optional<xcb_timestamp_t> serverTime()
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_ownWindow, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                            nullptr);
        xcb_flush(m_connection);
        while (xcb_generic_event_t *event = xcb_wait_for_event(m_connection)) {
            const auto *change = reinterpret_cast<const xcb_property_notify_event_t *>(event);
            const bool isOwn = (event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY && change->window == m_ownWindow;
            const xcb_timestamp_t time = isOwn ? change->time : 0;
            take(event);
            if (isOwn)
                return time;
        }
        return std::nullopt;
    }

private:
    xcb_atom_t atom(const QByteArray &name) const
    {
        ReplyPointer<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, name.size(), name.constData()),
                                  nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    void takeEvents()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection))
            take(event);
    }

    void take(xcb_generic_event_t *event)
    {
        const uint8_t type = event->response_type & ~0x80;
        if (type == XCB_MAP_NOTIFY)
            m_mapped.push_back(reinterpret_cast<const xcb_map_notify_event_t *>(event)->window);
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto *change = reinterpret_cast<const xcb_property_notify_event_t *>(event);
            m_lastChange[change->window] = change->time;
        }
        if (type == XCB_CLIENT_MESSAGE)
            takeStartupPiece(*reinterpret_cast<const xcb_client_message_event_t *>(event));
        std::free(event);
    }

    // A startup notification message comes in pieces of 20 bytes, each naming a window of the
    // sender's that tells its pieces from those of other messages; the first piece has a type
    // of its own, and the last ends with a NUL.
    void takeStartupPiece(const xcb_client_message_event_t &piece)
    {
        if (piece.format != 8 || (piece.type != m_startupInfoBegin && piece.type != m_startupInfo))
            return;
        QByteArray &message = m_startupPieces[piece.window];
        if (piece.type == m_startupInfoBegin)
            message.clear();
        const auto *text = reinterpret_cast<const char *>(piece.data.data8);
        const qsizetype length = qstrnlen(text, sizeof piece.data.data8);
        message.append(text, length);
        if (length == sizeof piece.data.data8)
            return;
        m_startupMessages.push_back(message);
        m_startupPieces.erase(piece.window);
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_window_t m_ownWindow = XCB_WINDOW_NONE;
    xcb_atom_t m_processAtom = XCB_ATOM_NONE;
    xcb_atom_t m_startupInfoBegin = XCB_ATOM_NONE;
    xcb_atom_t m_startupInfo = XCB_ATOM_NONE;
    std::vector<xcb_window_t> m_mapped;
    std::map<xcb_window_t, xcb_timestamp_t> m_lastChange;
    std::map<xcb_window_t, QByteArray> m_startupPieces;
    std::vector<QByteArray> m_startupMessages;
};

// Launches of the real application on one private data folder and runtime folder, shown on
// the test's X server.
class RunningInstanceOnX11 : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_display.isOpen()) << "no X server at DISPLAY";
        ASSERT_TRUE(QDir().mkpath(dataFolder()));
        ASSERT_TRUE(QDir().mkpath(m_folder.filePath(QStringLiteral("runtime"))));
        ASSERT_TRUE(QFile::setPermissions(m_folder.filePath(QStringLiteral("runtime")),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void TearDown() override
    {
        // Each launch ends as a person's Quit ends it, also when the test failed half-way.
        for (const std::unique_ptr<QProcess> &launch : m_launches) {
            if (launch->state() == QProcess::NotRunning)
                continue;
            ::kill(pid_t(launch->processId()), SIGCONT);
            launch->terminate();
            if (!launch->waitForFinished(-1))
                ADD_FAILURE() << "a launch did not end";
        }
        m_launches.clear();
    }

    QString dataFolder() const { return m_folder.filePath(QStringLiteral("data")); }

    // A launch as a launcher starts it with this startup notification, or as started from a
    // terminal without one.
    QProcess &launch(const QByteArray &startupId = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
        environment.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
        if (!startupId.isEmpty())
            environment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QString::fromLatin1(startupId));
        environment.insert(QStringLiteral("VELTORA_DATA_DIR"), dataFolder());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_folder.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // No session bus: nothing may start one for these launches.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + m_folder.filePath(QStringLiteral("no-bus")));
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(applicationExecutable, {});
        EXPECT_TRUE(process->waitForStarted(-1));
        m_launches.push_back(std::move(process));
        return *m_launches.back();
    }

    // The launch's main window, once it is shown.
    std::optional<xcb_window_t> shownWindow(const QProcess &process)
    {
        std::optional<xcb_window_t> window;
        m_display.waitUntil([&] {
            window = m_display.shownWindowOf(process.processId());
            return window.has_value();
        });
        return window;
    }

    // How many launches opened the index so far: each one's console marks the log file.
    int openedIndexes() const
    {
        QFile log(dataFolder() + QStringLiteral("/logs/veltora.log"));
        return log.open(QIODevice::ReadOnly) ? int(log.readAll().count("--- session started ---")) : 0;
    }

    // How long the executable takes to load before it runs any of its own code, which a build
    // with sanitizers on a busy machine makes long: its worker role ends at once without input.
    static std::chrono::milliseconds timeToLoad()
    {
        QProcess bare;
        bare.setStandardInputFile(QProcess::nullDevice());
        bare.setStandardOutputFile(QProcess::nullDevice());
        bare.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        bare.start(applicationExecutable, {QString::fromLatin1(ExtractionWorker::workerArgument)});
        EXPECT_TRUE(bare.waitForFinished(-1));
        return std::chrono::milliseconds(timer.elapsed());
    }

    XDisplay m_display;
    TemporaryFolder m_folder;
    std::vector<std::unique_ptr<QProcess>> m_launches;
};

}

// A second click on the launcher while Marovi, its index open, waits behind the application
// the person went on in; also where an earlier instance crashed and left its socket behind.
TEST_F(RunningInstanceOnX11, ALaunchWhileMaroviRunsBringsItsWindowForwardAndEndsWithoutAWindow)
{
    const struct {
        const char *name;
        bool crashedBefore;
    } cases[] = {{"the first launch runs", false}, {"an instance crashed before it", true}};
    for (const auto &example : cases) {
        SCOPED_TRACE(example.name);
        if (example.crashedBefore) {
            QProcess &crashed = launch();
            ASSERT_TRUE(shownWindow(crashed));
            crashed.kill();
            ASSERT_TRUE(crashed.waitForFinished(-1));
        }
        const int opened = openedIndexes();
        QProcess &first = launch();
        const std::optional<xcb_window_t> window = shownWindow(first);
        ASSERT_TRUE(window) << "the first launch showed no window";
        ASSERT_TRUE(m_display.waitUntil([&] { return m_display.focus() == *window; }));
        // Its index open and its content shown, Marovi waits for the person.
        ASSERT_TRUE(m_display.waitUntil([&] { return openedIndexes() > opened; }));
        ASSERT_TRUE(m_display.waitUntilQuiet(*window));
        const xcb_window_t elsewhere = m_display.showWindowOfItsOwn();
        ASSERT_TRUE(m_display.waitUntil([&] { return m_display.focus() == elsewhere; }));
        m_display.takeMapped();

        const std::chrono::milliseconds loading = timeToLoad();
        QProcess &second = launch();
        // Within 2 s of its own work, twice the load time allowed for a machine under load: a
        // bound on a launch that hangs or stays with a window of its own, not a measure of speed.
        const std::chrono::milliseconds deadline = 2 * loading + 2s;
        ASSERT_TRUE(second.waitForFinished(int(deadline.count())))
            << "the second launch is still running after " << deadline.count() << " ms";
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_TRUE(m_display.takeMapped().empty()) << "a window was shown";

        EXPECT_TRUE(m_display.waitUntil([&] { return m_display.focus() == *window; }))
            << "the first launch's window did not get the keyboard focus";
        EXPECT_TRUE(m_display.isAbove(*window, elsewhere));
        EXPECT_EQ(first.state(), QProcess::Running);
        TearDown();
    }
}

// An instance that does not answer (stopped, or hung) cannot take the launch's place: the
// launch opens its own window, which says why the index cannot open.
TEST_F(RunningInstanceOnX11, ALaunchBesideAnInstanceThatDoesNotAnswerOpensItsOwnWindow)
{
    QProcess &first = launch();
    ASSERT_TRUE(shownWindow(first)) << "the first launch showed no window";
    ASSERT_EQ(::kill(pid_t(first.processId()), SIGSTOP), 0);

    QProcess &second = launch();
    EXPECT_TRUE(shownWindow(second)) << "the second launch showed no window";
    EXPECT_EQ(second.state(), QProcess::Running);
}

// A launcher shows a launch as busy from the click until the launch's startup notification
// ends, which a launch does as its first window shows. A launch that hands its part to the
// running instance shows none: the running instance ends the notification as it brings its
// window forward. It brings it forward with the time of the click the startup ID carries, so
// a person who has gone on in another application since the click keeps the keyboard there.
TEST_F(RunningInstanceOnX11, ALaunchersBusyShowingEndsAsTheRunningWindowComesForwardForItsClick)
{
    const struct {
        const char *name;
        bool clickedBeforeGoingOn;
    } cases[] = {{"clicked after the person went on elsewhere", false},
                 {"clicked before the person went on elsewhere", true}};
    int launches = 0;
    const auto startupId = [&launches](const char *launch, xcb_timestamp_t time) {
        return "marovi-test-" + QByteArray(launch) + '-' + QByteArray::number(++launches) + "_TIME"
            + QByteArray::number(time);
    };
    for (const auto &example : cases) {
        SCOPED_TRACE(example.name);
        const int opened = openedIndexes();
        const std::optional<xcb_timestamp_t> firstClick = m_display.serverTime();
        ASSERT_TRUE(firstClick);
        const QByteArray firstId = startupId("first", *firstClick);
        QProcess &first = launch(firstId);
        const std::optional<xcb_window_t> window = shownWindow(first);
        ASSERT_TRUE(window) << "the first launch showed no window";
        EXPECT_TRUE(m_display.waitUntil([&] { return m_display.hasEnded(firstId); }))
            << "the first launch's startup notification did not end";
        ASSERT_TRUE(m_display.waitUntil([&] { return m_display.focus() == *window; }));
        ASSERT_TRUE(m_display.waitUntil([&] { return openedIndexes() > opened; }));
        ASSERT_TRUE(m_display.waitUntilQuiet(*window));
        const std::optional<xcb_timestamp_t> beforeGoingOn = m_display.serverTime();
        const xcb_window_t elsewhere = m_display.showWindowOfItsOwn();
        ASSERT_TRUE(m_display.waitUntil([&] { return m_display.focus() == elsewhere; }));
        const std::optional<xcb_timestamp_t> afterGoingOn = m_display.serverTime();
        ASSERT_TRUE(beforeGoingOn && afterGoingOn);

        const QByteArray secondId = startupId("second", example.clickedBeforeGoingOn ? *beforeGoingOn : *afterGoingOn);
        const std::chrono::milliseconds loading = timeToLoad();
        // The bound on the second launch itself, for its notification as well.
        const std::chrono::milliseconds deadline = 2 * loading + 2s;
        const QDeadlineTimer launched(deadline);
        QProcess &second = launch(secondId);
        ASSERT_TRUE(second.waitForFinished(int(deadline.count())))
            << "the second launch is still running after " << deadline.count() << " ms";
        EXPECT_EQ(second.exitCode(), 0);
        ASSERT_TRUE(m_display.waitUntil([&] { return m_display.hasEnded(secondId); }, launched))
            << "the second launch's startup notification did not end within " << deadline.count() << " ms";

        // The focus changed, if at all, before the notification ended.
        if (example.clickedBeforeGoingOn)
            EXPECT_EQ(m_display.focus(), elsewhere) << "the window took the keyboard the person went on with";
        else
            EXPECT_TRUE(m_display.waitUntil([&] { return m_display.focus() == *window; }))
                << "the first launch's window did not get the keyboard focus";
        TearDown();
    }
}
