#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

// What a launcher gives the program it starts for showing that program's window: on X11 the
// startup notification's ID (DESKTOP_STARTUP_ID), whose launch the launcher shows as busy
// until a window of the program ends it; on Wayland an activation token
// (XDG_ACTIVATION_TOKEN), without which the compositor refuses a window the keyboard focus.
// A launch that leaves its part to the running instance hands both over with its request.
//
// Each is kept only as text that can travel as it is, to the running instance and on in an X
// message: printable ASCII, spaces included, at most maxLength bytes. Anything else counts as
// not given.
struct LaunchActivation {
    static constexpr qsizetype maxLength = 256;

    QByteArray startupId;
    QByteArray activationToken;

    // From this process's environment. Read before the QApplication exists: its X11 connection
    // takes the startup ID out of the environment.
    static LaunchActivation fromEnvironment();

    // The value when it can be kept, empty otherwise.
    static QByteArray kept(const QByteArray &value);

    // The server time of the person's action that started the launch, which the startup ID
    // carries at its end as "_TIME<timestamp>". None without it, and for 0, the time that
    // stands for "now" in X.
    std::optional<uint32_t> startupTime() const;

    bool isEmpty() const { return startupId.isEmpty() && activationToken.isEmpty(); }
    bool operator==(const LaunchActivation &) const = default;
};
