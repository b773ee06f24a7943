#pragma once

#include "App/Shell/LaunchActivation.h"

#include <QByteArray>

#include <optional>

// The line a launch sends the running instance to have its window brought forward: "show",
// then what the launcher gave the launch as fields "startup-id=…" and "activation-token=…",
// each value percent-encoded so that a space in it separates nothing.
//
// A launch that was given neither sends the bare "show" of earlier versions, which a running
// instance of any version answers. The running instance takes the bare form too, ignores
// fields it does not know (those of a later version) and values it could not pass on.
namespace ShowRequest {

// The longest line taken: two values of the longest kind, each encoded three bytes to one,
// with room to spare.
constexpr qsizetype maxLength = 2048;

QByteArray encode(const LaunchActivation &launch);

// What the launch handed over; none for a line that is no request to show the window.
std::optional<LaunchActivation> parse(const QByteArray &line);

}
