/*
 * Builds the help's shortcut rows by reading each menu action's current shortcut from the menu
 * bar, so every row follows what the menu really binds. Keys that the result table handles itself
 * are written in directly.
 */
#include "App/Shell/HelpShortcutBindings.h"

#include "App/Shell/AppMenuBar.h"

#include <QAction>

// The rows come in a fixed order. A row with several keys lists them all: Quick Preview gives
// Space first and the menu item's shortcut second.
QList<HelpShortcutBinding> helpShortcutBindings(const AppMenuBar &menus)
{
    // An action the menu bar lacks, or one with no shortcut, gives an empty key sequence instead
    // of failing.
    const auto keysOf = [&menus](const char *name) {
        const QAction *action = menus.action(QString::fromLatin1(name));
        return action ? action->shortcut() : QKeySequence();
    };
    // Up, Down, Return and Space are the result table's own keys.
    return {
        {QStringLiteral("Focus the main search field"), keysOf("menu.focusSearch")},
        {QStringLiteral("Find in the selected preview"), keysOf("menu.findInPreview")},
        {QStringLiteral("Switch to Boolean mode"), keysOf("menu.booleanSearchMode")},
        {QStringLiteral("Switch to AI mode"), keysOf("menu.aiSearchMode")},
        {QStringLiteral("Move through the focused result list"),
         QList<QKeySequence> {QKeySequence(Qt::Key_Up), QKeySequence(Qt::Key_Down)}},
        {QStringLiteral("Open the selected file from the result list"), QKeySequence(Qt::Key_Return)},
        {QStringLiteral("Quick Preview the selected file"),
         QList<QKeySequence> {QKeySequence(Qt::Key_Space), keysOf("menu.quickPreview")}},
        {QStringLiteral("Open Settings"), keysOf("menu.settings")},
        {QStringLiteral("Open Marovi Help"), keysOf("menu.maroviHelp")},
        {QStringLiteral("Close the current window"), keysOf("menu.closeWindow")},
        {QStringLiteral("Quit Marovi"), keysOf("menu.quit")},
    };
}
