#pragma once

class QWidget;

// Bringing a window forward at a person's request while the application is in the
// background, as when Marovi is launched again.
namespace WindowActivation {

// Shows the window where it was, out of its minimised state, on top and with the keyboard
// focus.
//
// On X11 the activation carries the X server's time now: X ignores a focus change stamped
// earlier than the last one, and a window manager reads an old stamp as a window stealing
// the focus, yet Qt stamps it with the time of the last event it had from the server, which
// for a window in the background has long passed. A property change on the window comes back
// as an event stamped now, and the activation follows once Qt has taken that time.
void bringForward(QWidget &window);

}
