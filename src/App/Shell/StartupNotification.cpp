/*
 * Ends another launch's startup notification on X11 by broadcasting a remove message.
 * removeMessage builds the text, quoting the ID where needed. end splits that text, with a
 * trailing NUL, into client-message pieces sent on the root from a throwaway input-only window,
 * then destroys the window and flushes.
 */
#include "App/Shell/StartupNotification.h"

#include "App/Shell/XcbAtom.h"

#include <algorithm>
#include <cstring>

namespace StartupNotification {

QByteArray removeMessage(const QByteArray &startupId)
{
    const QByteArray prefix = "remove: ID=";
    // An ID with no space, quote or backslash goes bare: "abc" gives remove: ID=abc, while "a b"
    // gives remove: ID="a b".
    if (!startupId.contains(' ') && !startupId.contains('"') && !startupId.contains('\\'))
        return prefix + startupId;
    QByteArray quoted = "\"";
    for (const char c : startupId) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return prefix + quoted + '"';
}

void end(xcb_connection_t *connection, xcb_window_t root, const QByteArray &startupId)
{
    const xcb_atom_t first = XcbAtom::interned(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t following = XcbAtom::interned(connection, "_NET_STARTUP_INFO");
    // Without both atoms nothing can be sent, so no window is made.
    if (first == XCB_ATOM_NONE || following == XCB_ATOM_NONE)
        return;
    const xcb_window_t sender = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, sender, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const QByteArray message = removeMessage(startupId) + '\0';
    // data8 holds 20 bytes, so a 30-byte message with its NUL goes in two pieces; the second
    // copies only 10 bytes and leaves the rest zero from the brace initialiser.
    constexpr qsizetype pieceSize = sizeof(xcb_client_message_data_t::data8);
    for (qsizetype sent = 0; sent < message.size(); sent += pieceSize) {
        xcb_client_message_event_t piece {};
        piece.response_type = XCB_CLIENT_MESSAGE;
        piece.format = 8;
        piece.window = sender;
        piece.type = sent == 0 ? first : following;
        std::memcpy(piece.data.data8, message.constData() + sent, std::min(pieceSize, message.size() - sent));
        // Those who follow startup notifications select property changes on the root window.
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char *>(&piece));
    }
    xcb_destroy_window(connection, sender);
    xcb_flush(connection);
}

}
