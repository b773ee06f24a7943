#include "App/Shell/WindowActivation.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// Waits for the property change on the window and then activates it, once; goes with the
// window, should that go first.
class StampedActivation final : public QObject, public QAbstractNativeEventFilter {
public:
    StampedActivation(QWidget &window, xcb_atom_t property)
        : QObject(&window)
        , m_window(window)
        , m_windowID(xcb_window_t(window.winId()))
        , m_property(property)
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
            [this] {
                m_window.activateWindow();
                deleteLater();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    QWidget &m_window;
    xcb_window_t m_windowID;
    xcb_atom_t m_property;
};

xcb_atom_t activationProperty(xcb_connection_t *connection)
{
    static const xcb_atom_t property = [connection] {
        const QByteArray name = "_MAROVI_ACTIVATION";
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, name.size(), name.constData()), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }();
    return property;
}

}

namespace WindowActivation {

void bringForward(QWidget &window)
{
    window.show();
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.raise();
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    const xcb_atom_t property = connection ? activationProperty(connection) : xcb_atom_t(XCB_ATOM_NONE);
    if (property == XCB_ATOM_NONE) {
        window.activateWindow();
        return;
    }
    new StampedActivation(window, property);
    // Appending nothing changes no value, yet the server reports the change with its time.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, xcb_window_t(window.winId()), property, XCB_ATOM_STRING, 8,
                        0, nullptr);
    xcb_flush(connection);
}

}
