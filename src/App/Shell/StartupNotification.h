#pragma once

#include <QByteArray>

#include <xcb/xcb.h>

// The end of a launch's startup notification on X11, for a launch that showed no window of its
// own: Qt ends only the notification of the launch its own process is.
namespace StartupNotification {

// "remove: ID=<startupId>"; the ID in double quotes, with a backslash before each quote and
// backslash in it, where it holds a space, a quote or a backslash.
QByteArray removeMessage(const QByteArray &startupId);

// Ends the launch: its remove message broadcast on the root window as the protocol has it, in
// pieces of 20 bytes, the first of type _NET_STARTUP_INFO_BEGIN and the others
// _NET_STARTUP_INFO, the last ending with a NUL. The pieces name a window made for this message
// alone, which tells them from those of a message another client sends at the same time.
void end(xcb_connection_t *connection, xcb_window_t root, const QByteArray &startupId);

}
