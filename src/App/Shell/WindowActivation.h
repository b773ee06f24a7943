#pragma once

struct LaunchActivation;
class QWidget;

// Bringing a window forward at a person's request while the application is in the
// background, as when Marovi is launched again.
namespace WindowActivation {

// Shows the window where it was, out of its minimised state, on top and with the keyboard
// focus, for the launch that asked for it.
//
// On X11 the activation carries a time: X ignores a focus change stamped earlier than the
// last one, and a window manager reads an old stamp as a window stealing the focus, yet Qt
// stamps it with the time of the last event it had from the server, which for a window in the
// background has long passed. The time is that of the person's action that started the launch
// where its startup ID says it, so that a person who has gone on in another application since
// keeps the keyboard there; otherwise, and for a time the server has not reached, the server's
// time now. A property change on the window comes back as an event stamped now, and the
// activation follows it. Then the launch's startup notification is ended, which the launch,
// having shown no window, did not end.
//
// On Wayland the compositor gives the focus only for the launch's activation token, which Qt's
// Wayland plugin takes from the environment when it asks for the focus.
void bringForward(QWidget &window, const LaunchActivation &launch);

}
