/*
 * Builds the menu bar for one window. Most items emit a signal on the shared WindowCommands
 * object, Close Window acts on the window directly, and the Edit items call a slot on whichever
 * widget has focus. Signals that concern one particular window carry a guarded pointer to it, so a
 * receiver can tell which window asked. Every action gets an object name through addCommand or
 * addEditingItem, and action() looks it up by that name.
 */
#include "App/Shell/AppMenuBar.h"

#include "App/Shell/WindowCommands.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>

AppMenuBar::AppMenuBar(WindowCommands &commands, QWidget *window)
    : QMenuBar(window)
    , m_window(window)
{
    setObjectName(QStringLiteral("menuBar"));
    // The origin is a guarded pointer: a command can only come from a live window, but a
    // receiver may hold the argument past a queued delivery.
    const QPointer<QWidget> origin(window);

    QMenu *file = addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("menu.file"));
    connect(addCommand(file, QStringLiteral("menu.newWindow"), QStringLiteral("New Window"),
                       QKeySequence(Qt::CTRL | Qt::Key_N)),
            &QAction::triggered, &commands, &WindowCommands::newWindowRequested);
    // Close Window calls the window's own close slot; the connection ends together with the
    // window.
    connect(addCommand(file, QStringLiteral("menu.closeWindow"), QStringLiteral("Close Window"),
                       QKeySequence(Qt::CTRL | Qt::Key_W)),
            &QAction::triggered, window, &QWidget::close);
    file->addSeparator();
    // Qt's standard key for Quit is empty on Linux.
    connect(addCommand(file, QStringLiteral("menu.quit"), QStringLiteral("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q)),
            &QAction::triggered, &commands, &WindowCommands::quitRequested);

    QMenu *edit = addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("menu.edit"));
    addEditingItem(edit, QStringLiteral("menu.undo"), QStringLiteral("Undo"), QKeySequence(QKeySequence::Undo), "undo");
    // Of the text fields' two keys for Redo, the one that is not also Quick Preview's.
    addEditingItem(edit, QStringLiteral("menu.redo"), QStringLiteral("Redo"),
                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), "redo");
    edit->addSeparator();
    addEditingItem(edit, QStringLiteral("menu.cut"), QStringLiteral("Cut"), QKeySequence(QKeySequence::Cut), "cut");
    addEditingItem(edit, QStringLiteral("menu.copy"), QStringLiteral("Copy"), QKeySequence(QKeySequence::Copy), "copy");
    addEditingItem(edit, QStringLiteral("menu.paste"), QStringLiteral("Paste"), QKeySequence(QKeySequence::Paste),
                   "paste");
    addEditingItem(edit, QStringLiteral("menu.selectAll"), QStringLiteral("Select All"),
                   QKeySequence(QKeySequence::SelectAll), "selectAll");
    edit->addSeparator();
    connect(addCommand(edit, QStringLiteral("menu.findInPreview"), QStringLiteral("Find in Preview"),
                       QKeySequence(Qt::CTRL | Qt::Key_F)),
            &QAction::triggered, &commands, [&commands, origin] { emit commands.focusPreviewFindRequested(origin); });
    connect(addCommand(edit, QStringLiteral("menu.focusSearch"), QStringLiteral("Focus Search"),
                       QKeySequence(Qt::CTRL | Qt::Key_L)),
            &QAction::triggered, &commands, [&commands, origin] { emit commands.focusSearchRequested(origin); });
    edit->addSeparator();
    // Qt's standard key for Preferences is empty on Linux.
    connect(addCommand(edit, QStringLiteral("menu.settings"), QStringLiteral("Settings…"),
                       QKeySequence(Qt::CTRL | Qt::Key_Comma)),
            &QAction::triggered, &commands, &WindowCommands::settingsRequested);

    QMenu *view = addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("menu.view"));
    connect(addCommand(view, QStringLiteral("menu.booleanSearchMode"), QStringLiteral("Boolean Search Mode"),
                       QKeySequence(Qt::CTRL | Qt::Key_1)),
            &QAction::triggered, &commands, [&commands] { emit commands.searchModeRequested(SearchMode::boolean); });
    connect(addCommand(view, QStringLiteral("menu.aiSearchMode"), QStringLiteral("AI Search Mode"),
                       QKeySequence(Qt::CTRL | Qt::Key_2)),
            &QAction::triggered, &commands, [&commands] { emit commands.searchModeRequested(SearchMode::ai); });
    view->addSeparator();
    // Space opens it too, as the result table's own key.
    connect(addCommand(view, QStringLiteral("menu.quickPreview"), QStringLiteral("Quick Preview"),
                       QKeySequence(Qt::CTRL | Qt::Key_Y)),
            &QAction::triggered, &commands, [&commands, origin] { emit commands.quickPreviewRequested(origin); });

    QMenu *help = addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("menu.help"));
    // Each entry becomes one Help item; only the first has a key, and an empty QKeySequence binds
    // none.
    const struct {
        const char *name;
        const char *title;
        HelpTopic topic;
        QKeySequence keys;
    } topics[] = {
        {"menu.maroviHelp", "Marovi Help", HelpTopic::gettingStarted, QKeySequence(Qt::Key_F1)},
        {"menu.searchExamples", "Search Examples", HelpTopic::searching, QKeySequence()},
        {"menu.keyboardShortcuts", "Keyboard Shortcuts", HelpTopic::shortcuts, QKeySequence()},
        {"menu.troubleshooting", "Troubleshooting", HelpTopic::troubleshooting, QKeySequence()},
    };
    for (const auto &item : topics) {
        connect(addCommand(help, QString::fromLatin1(item.name), QString::fromLatin1(item.title), item.keys),
                &QAction::triggered, &commands,
                [&commands, topic = item.topic] { emit commands.helpTopicRequested(topic); });
    }
    help->addSeparator();
    connect(addCommand(help, QStringLiteral("menu.contactSupport"), QStringLiteral("Contact Support…"), QKeySequence()),
            &QAction::triggered, &commands, &WindowCommands::supportMailRequested);
    connect(addCommand(help, QStringLiteral("menu.privacyPolicy"), QStringLiteral("Privacy Policy"), QKeySequence()),
            &QAction::triggered, &commands, &WindowCommands::privacyPolicyRequested);
    help->addSeparator();
    connect(addCommand(help, QStringLiteral("menu.about"), QStringLiteral("About Marovi"), QKeySequence()),
            &QAction::triggered, &commands, [&commands, origin] { emit commands.aboutRequested(origin); });
}

QAction *AppMenuBar::action(const QString &name) const
{
    // findChild searches recursively, so actions owned by the menus, which are children of the
    // bar, are found by their object names; an unknown name gives nullptr.
    return findChild<QAction *>(name);
}

QAction *AppMenuBar::addCommand(QMenu *menu, const QString &name, const QString &title, const QKeySequence &keys)
{
    QAction *action = menu->addAction(title);
    action->setObjectName(name);
    action->setShortcut(keys);
    // A key fires only while this bar's window is active, so with two windows open only the active
    // one reacts to it.
    action->setShortcutContext(Qt::WindowShortcut);
    return action;
}

void AppMenuBar::addEditingItem(QMenu *menu, const QString &name, const QString &title, const QKeySequence &keys,
                                const char *slot)
{
    // The key is shown after a tab, the menu's column for keys, without being bound.
    const QString shown = keys.toString(QKeySequence::NativeText);
    // With a key the text becomes, for example, "Copy\tCtrl+C"; with an empty sequence it is the
    // title alone.
    QAction *action = menu->addAction(shown.isEmpty() ? title : title + u'\t' + shown);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [slot] {
        QWidget *focused = QApplication::focusWidget();
        // The slot is looked up by its full signature, so "copy" becomes "copy()". With no focused
        // widget, or one without that slot, the item does nothing.
        if (focused && focused->metaObject()->indexOfSlot(QByteArray(slot).append("()").constData()) >= 0)
            QMetaObject::invokeMethod(focused, slot);
    });
}
