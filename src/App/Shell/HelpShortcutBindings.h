#pragma once

#include "App/Help/HelpSection.h"

#include <QList>

class AppMenuBar;

// The help's shortcut rows, in the guide's order, with the keys of the menu items and views
// that own them, so the help can never name a key the application does not bind.
QList<HelpShortcutBinding> helpShortcutBindings(const AppMenuBar &menus);
