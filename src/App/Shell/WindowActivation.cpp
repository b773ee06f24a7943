#include "App/Shell/WindowActivation.h"

#include "App/Shell/LaunchActivation.h"
#include "App/Shell/StartupNotification.h"
#include "App/Shell/XcbAtom.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

namespace {

// The root window of the window's screen; none when the server no longer knows the window.
xcb_window_t rootOf(xcb_connection_t *connection, xcb_window_t window)
{
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    const xcb_window_t root = tree ? tree->root : xcb_window_t(XCB_WINDOW_NONE);
    std::free(tree);
    return root;
}

// Whether a window manager runs that gives windows the focus on request.
bool windowManagerActivates(xcb_connection_t *connection, xcb_window_t root)
{
    const xcb_atom_t supported = XcbAtom::interned(connection, "_NET_SUPPORTED");
    const xcb_atom_t activeWindow = XcbAtom::interned(connection, "_NET_ACTIVE_WINDOW");
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr);
    bool found = false;
    if (reply && reply->format == 32) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        const auto *end = atoms + xcb_get_property_value_length(reply) / sizeof(xcb_atom_t);
        found = std::find(atoms, end, activeWindow) != end;
    }
    std::free(reply);
    return found && activeWindow != XCB_ATOM_NONE;
}

// Asks for the focus as Qt does, with the given time in place of Qt's: from the window manager
// where one runs, from the server otherwise.
void activateAt(xcb_connection_t *connection, xcb_window_t root, xcb_window_t window, xcb_timestamp_t time)
{
    if (windowManagerActivates(connection, root)) {
        xcb_client_message_event_t request {};
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = window;
        request.type = XcbAtom::interned(connection, "_NET_ACTIVE_WINDOW");
        // From an application, with the time of the person's action and the window of ours
        // that is active, if any.
        request.data.data32[0] = 1;
        request.data.data32[1] = time;
        const QWindow *focus = QGuiApplication::focusWindow();
        request.data.data32[2] = focus ? xcb_window_t(focus->winId()) : xcb_window_t(XCB_WINDOW_NONE);
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&request));
    } else {
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, window, time);
    }
    xcb_flush(connection);
}

// Whether an X time is not after another; X's clock counts milliseconds in 32 bits and starts
// again from 0 every 49 days.
bool isNotAfter(xcb_timestamp_t time, xcb_timestamp_t other)
{
    return xcb_timestamp_t(other - time) < 0x80000000u;
}

// Waits for the property change on the window and then activates it, once; goes with the
// window, should that go first.
class StampedActivation final : public QObject, public QAbstractNativeEventFilter {
public:
    StampedActivation(QWidget &window, xcb_connection_t *connection, xcb_atom_t property, LaunchActivation launch)
        : QObject(&window)
        , m_window(window)
        , m_windowID(xcb_window_t(window.winId()))
        , m_connection(connection)
        , m_property(property)
        , m_launch(std::move(launch))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~StampedActivation() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *change = static_cast<const xcb_property_notify_event_t *>(message);
        if (change->window != m_windowID || change->atom != m_property)
            return false;
        QCoreApplication::instance()->removeNativeEventFilter(this);
        // Qt takes the event's time after the filters have seen it.
        QMetaObject::invokeMethod(
            this,
            [this, now = change->time] {
                activate(now);
                deleteLater();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    void activate(xcb_timestamp_t now)
    {
        const xcb_window_t root = rootOf(m_connection, m_windowID);
        const std::optional<uint32_t> started = m_launch.startupTime();
        // A time the server has not reached yet is none of this server's, and X would ignore
        // a focus change stamped with it.
        if (started && root != XCB_WINDOW_NONE && isNotAfter(*started, now))
            activateAt(m_connection, root, m_windowID, *started);
        else
            m_window.activateWindow();
        if (!m_launch.startupId.isEmpty() && root != XCB_WINDOW_NONE)
            StartupNotification::end(m_connection, root, m_launch.startupId);
    }

    QWidget &m_window;
    xcb_window_t m_windowID;
    xcb_connection_t *m_connection;
    xcb_atom_t m_property;
    LaunchActivation m_launch;
};

xcb_atom_t activationProperty(xcb_connection_t *connection)
{
    static const xcb_atom_t property = XcbAtom::interned(connection, "_MAROVI_ACTIVATION");
    return property;
}

// Qt's Wayland plugin takes the token from XDG_ACTIVATION_TOKEN as it asks for the focus. Where
// the compositor offers no activation it leaves the variable as it was, and the token, used up,
// would go on to every program Marovi starts later (a document opened in its application).
void activateWithToken(QWidget &window, const QByteArray &token)
{
    if (token.isEmpty()) {
        window.activateWindow();
        return;
    }
    qputenv("XDG_ACTIVATION_TOKEN", token);
    window.activateWindow();
    qunsetenv("XDG_ACTIVATION_TOKEN");
}

}

namespace WindowActivation {

void bringForward(QWidget &window, const LaunchActivation &launch)
{
    window.show();
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.raise();
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        activateWithToken(window, launch.activationToken);
        return;
    }
    const xcb_atom_t property = activationProperty(connection);
    if (property == XCB_ATOM_NONE) {
        window.activateWindow();
        return;
    }
    new StampedActivation(window, connection, property, launch);
    // Appending nothing changes no value, yet the server reports the change with its time.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, xcb_window_t(window.winId()), property, XCB_ATOM_STRING, 8,
                        0, nullptr);
    xcb_flush(connection);
}

}
