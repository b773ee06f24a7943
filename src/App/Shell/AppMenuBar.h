#pragma once

#include <QMenuBar>

class WindowCommands;

// A main window's menu bar: File (New Window, Close Window, Quit), Edit (the text-editing
// group, Find in Preview, Focus Search, Settings…), View (the two search modes, Quick Preview) and
// Help (the help on four of its topics, the support mail, the privacy notice, About
// Marovi). Every item is always enabled. Its keys work while its window is active; the
// commands go to the application's one WindowCommands, naming this window.
//
// The text-editing items act on the focused widget. Their keys are shown but belong to the
// text fields themselves, which handle them before any menu could: a second owner of Ctrl+C
// would make the key ambiguous wherever a view offers its own copy.
class AppMenuBar final : public QMenuBar {
    Q_OBJECT

public:
    AppMenuBar(WindowCommands &commands, QWidget *window);

    // The item with the given object name ("menu.quit", …), or null.
    QAction *action(const QString &name) const;

private:
    QAction *addCommand(QMenu *menu, const QString &name, const QString &title, const QKeySequence &keys);
    void addEditingItem(QMenu *menu, const QString &name, const QString &title, const QKeySequence &keys,
                        const char *slot);

    QWidget *m_window;
};
