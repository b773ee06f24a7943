#pragma once

#include <QIcon>

// How the desktop knows the application: the desktop file "marovi.desktop" that the
// install puts into share/applications, and the logo as every window's icon.
namespace ApplicationIdentity {

inline constexpr const char *desktopFileName = "marovi";

QIcon windowIcon();
// Call once, after the QApplication exists.
void apply();

}
