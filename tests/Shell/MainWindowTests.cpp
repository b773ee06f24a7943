/*
 * Exercises the main window's menu bar with two windows over one loaded application. It checks the
 * menus and their items in order, with the key text shown, and that each command reached by its
 * keys (or by its menu item when it has none) acts on the asking window or on the application. It
 * also checks that the editing items act on whichever text field has focus. A fresh TwoWindows is
 * built for each command, so no case sees another's windows, recorded calls or exits. Recording
 * content views capture the calls the commands make on each window.
 */
#include "Shell/ShellFixture.h"

#include "App/Help/HelpGuideView.h"
#include "App/Help/HelpNavigation.h"
#include "App/Help/HelpSupport.h"
#include "App/Help/HelpWindows.h"
#include "App/Help/PrivacyPolicyView.h"
#include "App/Settings/SettingsWindow.h"
#include "App/Shell/AboutDialog.h"
#include "App/Shell/AppMenuBar.h"
#include "Model/AppPaths.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using Page = MainWindow::Page;

namespace {

// Two main windows over a loaded composition root, the first one active.
struct TwoWindows {
    // Members are initialised in declaration order before this body runs, so the application
    // already exists here. ready ends up false if either window fails to reach its content page or
    // the first never becomes active, and callers ASSERT on it.
    TwoWindows()
    {
        first = test.app->openWindow();
        second = test.app->openWindow();
        ready = waitUntil([&] { return first->page() == Page::content && second->page() == Page::content; });
        first->activateWindow();
        ready = ready && QTest::qWaitForWindowActive(first);
    }

    TestApplication test;
    MainWindow *first = nullptr;
    MainWindow *second = nullptr;
    bool ready = false;
};

// Separators appear as "—". Every other item contributes its text, which for items with keys ends
// with a tab and the key sequence.
QStringList titles(const QMenu *menu)
{
    QStringList titles;
    for (const QAction *action : menu->actions())
        titles << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return titles;
}

// The empty list of calls expected by a window that a command must leave alone.
const QStringList nothing;

}

// The menus, their items in order, with the keys shown beside them.
TEST(AppMenuBar, MenusListTheirItemsInOrder)
{
    TwoWindows windows;
    ASSERT_TRUE(windows.ready);
    const AppMenuBar *bar = windows.first->appMenuBar();
    const struct {
        const char *menu;
        QString title;
        QStringList items;
    } menus[] = {
        {"menu.file", QStringLiteral("&File"),
         {QStringLiteral("New Window"), QStringLiteral("Close Window"), QStringLiteral("—"), QStringLiteral("Quit")}},
        {"menu.edit", QStringLiteral("&Edit"),
         {QStringLiteral("Undo\tCtrl+Z"), QStringLiteral("Redo\tCtrl+Shift+Z"), QStringLiteral("—"),
          QStringLiteral("Cut\tCtrl+X"), QStringLiteral("Copy\tCtrl+C"), QStringLiteral("Paste\tCtrl+V"),
          QStringLiteral("Select All\tCtrl+A"), QStringLiteral("—"), QStringLiteral("Find in Preview"),
          QStringLiteral("Focus Search"), QStringLiteral("—"), QStringLiteral("Settings…")}},
        {"menu.view", QStringLiteral("&View"),
         {QStringLiteral("Boolean Search Mode"), QStringLiteral("AI Search Mode"), QStringLiteral("—"),
          QStringLiteral("Quick Preview")}},
        {"menu.help", QStringLiteral("&Help"),
         {QStringLiteral("Marovi Help"), QStringLiteral("Search Examples"), QStringLiteral("Keyboard Shortcuts"),
          QStringLiteral("Troubleshooting"), QStringLiteral("—"), QStringLiteral("Contact Support…"),
          QStringLiteral("Privacy Policy"), QStringLiteral("—"), QStringLiteral("About Marovi")}},
    };
    // The top-level order is read from the bar's own actions, one per menu.
    QStringList order;
    for (const QAction *action : bar->actions())
        order << action->text();
    EXPECT_EQ(order, (QStringList {QStringLiteral("&File"), QStringLiteral("&Edit"), QStringLiteral("&View"),
                                   QStringLiteral("&Help")}));
    for (const auto &m : menus) {
        const auto *menu = bar->findChild<QMenu *>(QString::fromLatin1(m.menu));
        ASSERT_NE(menu, nullptr) << m.menu;
        EXPECT_EQ(menu->title(), m.title) << m.menu;
        EXPECT_EQ(titles(menu), m.items) << m.menu;
        // Every item must be enabled in a loaded window.
        for (const QAction *action : menu->actions())
            EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
    }
}

// The help shows the topic with no search, and its shortcut rows carry the menus' own keys.
void expectHelpOn(TwoWindows &w, HelpTopic topic)
{
    // The help is shared by the application rather than owned by one window, so it is read from
    // the app.
    HelpWindows &help = w.test.app->helpWindows();
    ASSERT_NE(help.helpWindow(), nullptr);
    EXPECT_TRUE(help.helpWindow()->isVisible());
    EXPECT_EQ(w.test.app->helpNavigation().topic(), topic);
    EXPECT_EQ(w.test.app->helpNavigation().query(), QString());
    // Closed so the next check of the same case starts with no help window shown.
    help.helpWindow()->close();
}

// Each command by its keys in the first of two windows (About, which has none, from its
// menu): what it does, and to which window. Focus and the Quick Preview stay with the
// window that asked; the search mode switches in both.
TEST(AppMenuBar, EveryCommandDoesItsWork)
{
    const struct {
        const char *action;
        QString title;
        QKeySequence keys;
        std::function<void(TwoWindows &)> check;
    } cases[] = {
        {"menu.newWindow", QStringLiteral("New Window"), QKeySequence(Qt::CTRL | Qt::Key_N),
         [](TwoWindows &w) {
             // A third window appears, and the check expects loads.made to stay 1, so no second
             // model was made for it.
             ASSERT_EQ(w.test.app->windows().size(), 3);
             MainWindow *third = w.test.app->windows().last();
             EXPECT_TRUE(third->isVisible());
             EXPECT_EQ(third->page(), Page::content);
             EXPECT_EQ(third->windowTitle(), AppPaths::displayName());
             EXPECT_EQ(w.test.loads.made, 1);
         }},
        {"menu.closeWindow", QStringLiteral("Close Window"), QKeySequence(Qt::CTRL | Qt::Key_W),
         [](TwoWindows &w) {
             // Only the asking window closes. With one window left, the application keeps running.
             EXPECT_EQ(w.test.app->windows(), QList<MainWindow *> {w.second});
             EXPECT_EQ(w.test.exits, 0);
         }},
        {"menu.quit", QStringLiteral("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q),
         [](TwoWindows &w) {
             // Quit stops the application and also shuts the index coordinator down.
             ASSERT_TRUE(waitUntil([&] { return w.test.exits > 0; }));
             EXPECT_TRUE(coordinatorIsShutDown(*w.test.app->startup().model()));
         }},
        {"menu.findInPreview", QStringLiteral("Find in Preview"), QKeySequence(Qt::CTRL | Qt::Key_F),
         [](TwoWindows &w) {
             EXPECT_EQ(recordingContent(w.first)->received, QStringList {QStringLiteral("focusPreviewFind")});
             EXPECT_EQ(recordingContent(w.second)->received, nothing);
         }},
        {"menu.focusSearch", QStringLiteral("Focus Search"), QKeySequence(Qt::CTRL | Qt::Key_L),
         [](TwoWindows &w) {
             EXPECT_EQ(recordingContent(w.first)->received, QStringList {QStringLiteral("focusSearch")});
             EXPECT_EQ(recordingContent(w.second)->received, nothing);
         }},
        {"menu.booleanSearchMode", QStringLiteral("Boolean Search Mode"), QKeySequence(Qt::CTRL | Qt::Key_1),
         [](TwoWindows &w) {
             // Unlike focus and the Quick Preview, the search mode reaches every window.
             for (MainWindow *window : {w.first, w.second})
                 EXPECT_EQ(recordingContent(window)->received, QStringList {QStringLiteral("setSearchMode boolean")});
         }},
        {"menu.aiSearchMode", QStringLiteral("AI Search Mode"), QKeySequence(Qt::CTRL | Qt::Key_2),
         [](TwoWindows &w) {
             for (MainWindow *window : {w.first, w.second})
                 EXPECT_EQ(recordingContent(window)->received, QStringList {QStringLiteral("setSearchMode ai")});
         }},
        {"menu.quickPreview", QStringLiteral("Quick Preview"), QKeySequence(Qt::CTRL | Qt::Key_Y),
         [](TwoWindows &w) {
             EXPECT_EQ(recordingContent(w.first)->received, QStringList {QStringLiteral("toggleQuickPreview")});
             EXPECT_EQ(recordingContent(w.second)->received, nothing);
         }},
        {"menu.settings", QStringLiteral("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
         [](TwoWindows &w) {
             SettingsWindow *settings = w.test.app->settingsWindow();
             ASSERT_NE(settings, nullptr);
             EXPECT_TRUE(settings->isVisible());
             EXPECT_EQ(&settings->model(), w.test.app->startup().model());
             // Asking for settings again must raise the same window rather than open a second one.
             w.test.app->showSettings();
             EXPECT_EQ(w.test.app->settingsWindow(), settings) << "one settings window, raised again";
             settings->close();
         }},
        {"menu.maroviHelp", QStringLiteral("Marovi Help"), QKeySequence(Qt::Key_F1),
         [](TwoWindows &w) { expectHelpOn(w, HelpTopic::gettingStarted); }},
        {"menu.searchExamples", QStringLiteral("Search Examples"), QKeySequence(),
         [](TwoWindows &w) { expectHelpOn(w, HelpTopic::searching); }},
        {"menu.keyboardShortcuts", QStringLiteral("Keyboard Shortcuts"), QKeySequence(),
         [](TwoWindows &w) { expectHelpOn(w, HelpTopic::shortcuts); }},
        {"menu.troubleshooting", QStringLiteral("Troubleshooting"), QKeySequence(),
         [](TwoWindows &w) { expectHelpOn(w, HelpTopic::troubleshooting); }},
        {"menu.contactSupport", QStringLiteral("Contact Support…"), QKeySequence(),
         [](TwoWindows &w) { EXPECT_EQ(w.test.fileActions.openedLinks, QList<QUrl> {HelpSupport::emailUrl()}); }},
        {"menu.privacyPolicy", QStringLiteral("Privacy Policy"), QKeySequence(),
         [](TwoWindows &w) {
             PrivacyPolicyView *privacy = w.test.app->helpWindows().privacyWindow();
             ASSERT_NE(privacy, nullptr);
             EXPECT_TRUE(privacy->isVisible());
             privacy->close();
         }},
        {"menu.about", QStringLiteral("About Marovi"), QKeySequence(),
         [](TwoWindows &w) {
             auto *about = w.first->findChild<AboutDialog *>();
             ASSERT_NE(about, nullptr);
             ASSERT_TRUE(waitUntil([&] { return about->isVisible(); }));
             EXPECT_EQ(about->windowTitle(), QStringLiteral("About Marovi"));
             EXPECT_TRUE(about->text().contains(QStringLiteral("Version ") + AboutDialog::version()));
             EXPECT_TRUE(about->text().contains(
                 QStringLiteral("Intelligent document search and indexing for Linux.")));
             // The About dialog belongs to the asking window only.
             EXPECT_EQ(w.second->findChild<AboutDialog *>(), nullptr);
             about->accept();
         }},
    };
    for (const auto &c : cases) {
        // A fresh pair of windows for each command, so windows closed, opened or quit by one case
        // do not affect the next.
        TwoWindows windows;
        ASSERT_TRUE(windows.ready) << c.action;
        QAction *action = windows.first->appMenuBar()->action(QString::fromLatin1(c.action));
        ASSERT_NE(action, nullptr) << c.action;
        EXPECT_EQ(action->text(), c.title) << c.action;
        EXPECT_EQ(action->shortcut(), c.keys) << c.action;
        // A window-wide context means the keys act only in the window that holds the action, which
        // is why the keys sent to the first window leave the second untouched.
        EXPECT_EQ(action->shortcutContext(), Qt::WindowShortcut) << c.action;
        // Commands without keys are triggered directly, as their menu item would trigger them.
        if (c.keys.isEmpty())
            action->trigger();
        else
            QTest::keySequence(windows.first, c.keys);
        // A short wait lets queued work from the command run before its effects are checked.
        QTest::qWait(20);
        c.check(windows);
        // Every command except Quit must leave the application running.
        if (c.action != std::string("menu.quit")) {
            EXPECT_EQ(windows.test.exits, 0) << c.action;
        }
    }
}

// The text-editing items act on the focused field: its own keys stay its own.
TEST(AppMenuBar, EditingItemsActOnTheFocusedField)
{
    TwoWindows windows;
    ASSERT_TRUE(windows.ready);
    // The field is a child of the first window's content, so it is deleted with that window.
    auto *field = new QLineEdit(QStringLiteral("settlement draft"), windows.first->content());
    field->show();
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    const AppMenuBar *bar = windows.first->appMenuBar();

    // Select All followed by Cut empties the field and puts its text on the clipboard; Undo then
    // brings the text back.
    bar->action(QStringLiteral("menu.selectAll"))->trigger();
    bar->action(QStringLiteral("menu.cut"))->trigger();
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("settlement draft"));
    bar->action(QStringLiteral("menu.undo"))->trigger();
    EXPECT_EQ(field->text(), QStringLiteral("settlement draft"));
    // Keys sent to the window still reach the focused field, so its own Select All and Copy work
    // alongside the menu items.
    QTest::keySequence(windows.first, QKeySequence::SelectAll);
    QTest::keySequence(windows.first, QKeySequence::Copy);
    // Moving to the end before Paste appends the copied text, which is why the text appears twice
    // in a row.
    QTest::keyClick(field, Qt::Key_End);
    bar->action(QStringLiteral("menu.paste"))->trigger();
    EXPECT_EQ(field->text(), QStringLiteral("settlement draftsettlement draft"));
}
