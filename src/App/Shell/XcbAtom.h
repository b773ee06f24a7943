#pragma once

#include <QByteArray>

#include <xcb/xcb.h>

namespace XcbAtom {

// The atom of that name, made when the server has none yet; XCB_ATOM_NONE when the connection
// fails.
xcb_atom_t interned(xcb_connection_t *connection, const QByteArray &name);

}
