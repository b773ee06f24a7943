/*
 * Interns an X atom through one blocking round trip to the server.
 */
#include "App/Shell/XcbAtom.h"

#include <cstdlib>

namespace XcbAtom {

xcb_atom_t interned(xcb_connection_t *connection, const QByteArray &name)
{
    // The second argument, only_if_exists = 0, makes the server create a missing atom.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, name.size(), name.constData()), nullptr);
    // A failed request returns a null reply, which yields XCB_ATOM_NONE; free on null does
    // nothing.
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

}
