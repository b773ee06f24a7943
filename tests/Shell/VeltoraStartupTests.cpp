#include "Shell/ShellFixture.h"

#include "App/AppTheme.h"
#include "App/Settings/SettingsWindow.h"
#include "App/Shell/LoadingView.h"
#include "App/Shell/StartupFailureView.h"
#include "App/Shell/TerminationSignals.h"
#include "App/VeltoraColors.h"
#include "Model/AppPaths.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

using Page = MainWindow::Page;

namespace {

QPushButton *failureButton(MainWindow *window, const char *name)
{
    return window->findChild<QPushButton *>(QString::fromLatin1(name));
}

QString failureMessage(MainWindow *window)
{
    return window->findChild<QLabel *>(QStringLiteral("startupFailure.message"))->text();
}

}

// Two windows opened together build one composition root between them: the second joins
// the first one's load, both show the loading screen meanwhile and then the same root,
// started once. A window opened later shows it at once.
TEST(VeltoraStartup, TwoWindowsShareOneLoad)
{
    TestApplication test;
    test.loads.hold();
    MainWindow *first = test.app->openWindow();
    MainWindow *second = test.app->openWindow();
    ASSERT_TRUE(waitUntil([&] { return test.loads.made == 1; }));
    QTest::qWait(20);
    EXPECT_EQ(test.loads.made, 1);
    EXPECT_EQ(first->page(), Page::loading);
    EXPECT_EQ(second->page(), Page::loading);
    EXPECT_TRUE(test.app->startup().isLoading());

    test.loads.open();
    ASSERT_TRUE(waitUntil([&] { return first->page() == Page::content && second->page() == Page::content; }));
    ASSERT_TRUE(waitUntil([&] { return !test.app->startup().isLoading(); }));
    VeltoraAppModel *model = test.app->startup().model();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(recordingContent(first)->model, model);
    EXPECT_EQ(recordingContent(second)->model, model);
    EXPECT_NE(recordingContent(first), recordingContent(second));
    EXPECT_EQ(test.loads.started, QList<VeltoraAppModel *> {model});

    MainWindow *third = test.app->openWindow();
    EXPECT_EQ(third->page(), Page::content);
    EXPECT_EQ(recordingContent(third)->model, model);
    QTest::qWait(20);
    EXPECT_EQ(test.loads.made, 1);
    EXPECT_EQ(test.loads.started.size(), 1);
}

// A failed load shows its sentence and the database's path; "Try Again" builds afresh,
// clearing the error first so the window shows the loading screen until the new attempt
// ends; a second failure shows its own sentence.
TEST(VeltoraStartup, TryAgainClearsTheFailureBeforeLoadingAfresh)
{
    TestApplication test;
    test.loads.failures = {QStringLiteral("The index database is damaged."),
                           QStringLiteral("The data folder is not a folder.")};
    MainWindow *window = test.app->openWindow();
    ASSERT_TRUE(waitUntil([&] { return window->page() == Page::failure; }));
    EXPECT_EQ(failureMessage(window), QStringLiteral("The index database is damaged."));
    EXPECT_EQ(window->findChild<QLabel *>(QStringLiteral("startupFailure.databasePath"))->text(),
              AppPaths::databaseURL());
    EXPECT_EQ(window->findChild<QLabel *>(QStringLiteral("startupFailure.title"))->text(),
              QStringLiteral("Marovi could not open its index"));
    ASSERT_TRUE(waitUntil([&] { return !test.app->startup().isLoading(); }));

    failureButton(window, "startupFailure.tryAgain")->click();
    ASSERT_TRUE(waitUntil([&] { return test.loads.made == 2 && !test.app->startup().isLoading(); }));
    EXPECT_EQ(window->page(), Page::failure);
    EXPECT_EQ(failureMessage(window), QStringLiteral("The data folder is not a folder."));

    test.loads.hold();
    failureButton(window, "startupFailure.tryAgain")->click();
    ASSERT_TRUE(waitUntil([&] { return test.loads.made == 3; }));
    EXPECT_EQ(test.app->startup().error(), std::nullopt);
    EXPECT_EQ(window->page(), Page::loading);

    test.loads.open();
    ASSERT_TRUE(waitUntil([&] { return window->page() == Page::content; }));
    EXPECT_EQ(test.loads.started.size(), 1);
    EXPECT_EQ(test.exits, 0);
}

// "Show Data Folder" opens the data folder in the file manager.
TEST(VeltoraStartup, ShowDataFolderOpensTheDataFolder)
{
    TestApplication test;
    test.loads.failures = {QStringLiteral("The index database is damaged.")};
    MainWindow *window = test.app->openWindow();
    ASSERT_TRUE(waitUntil([&] { return window->page() == Page::failure; }));
    failureButton(window, "startupFailure.showDataFolder")->click();
    EXPECT_EQ(test.fileActions.opened, QStringList {AppPaths::dataDirectory()});
}

// Settings… before the index has opened shows an empty Settings window at once, which the
// settings fill in when the composition root comes. Closed before, it stays closed; when the
// load fails, it stays empty.
TEST(VeltoraApp, SettingsBeforeTheIndexOpensShowAnEmptyWindowThatFillsIn)
{
    {
        TestApplication test;
        test.loads.hold();
        MainWindow *window = test.app->openWindow();
        ASSERT_TRUE(waitUntil([&] { return test.loads.made == 1; }));
        test.app->showSettings();
        QWidget *empty = test.app->settingsScene();
        ASSERT_NE(empty, nullptr);
        EXPECT_TRUE(empty->isVisible());
        EXPECT_EQ(empty->windowTitle(), QStringLiteral("Settings"));
        EXPECT_EQ(test.app->settingsWindow(), nullptr);
        const QPointer<QWidget> emptyWindow(empty);

        test.loads.open();
        ASSERT_TRUE(waitUntil([&] { return window->page() == Page::content && test.app->settingsWindow(); }));
        EXPECT_TRUE(test.app->settingsWindow()->isVisible());
        EXPECT_EQ(&test.app->settingsWindow()->model(), test.app->startup().model());
        EXPECT_TRUE(waitUntil([&] { return emptyWindow.isNull(); }));
    }
    {
        TestApplication test;
        test.loads.failures = {QStringLiteral("The index database is damaged.")};
        MainWindow *window = test.app->openWindow();
        ASSERT_TRUE(waitUntil([&] { return window->page() == Page::failure; }));
        test.app->showSettings();
        ASSERT_NE(test.app->settingsScene(), nullptr);
        EXPECT_TRUE(test.app->settingsScene()->isVisible());
        EXPECT_EQ(test.app->settingsWindow(), nullptr);
        QTest::keyClick(test.app->settingsScene(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !test.app->settingsScene(); }));

        failureButton(window, "startupFailure.tryAgain")->click();
        ASSERT_TRUE(waitUntil([&] { return window->page() == Page::content; }));
        QTest::qWait(20);
        EXPECT_EQ(test.app->settingsScene(), nullptr);
    }
}

// The settings that fill the empty window in take the keyboard focus only where the empty window
// had it: filled in while the person works in the main window, they come up without taking it.
TEST(VeltoraApp, TheSettingsThatFillInTakeTheFocusOnlyWhereTheEmptyWindowHadIt)
{
    for (const bool emptyActive : {true, false}) {
        SCOPED_TRACE(emptyActive ? "the empty window active" : "the main window active");
        TestApplication test;
        test.loads.hold();
        MainWindow *window = test.app->openWindow();
        ASSERT_TRUE(waitUntil([&] { return test.loads.made == 1; }));
        test.app->showSettings();
        ASSERT_TRUE(QTest::qWaitForWindowActive(test.app->settingsScene()));
        if (!emptyActive) {
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        }

        test.loads.open();
        ASSERT_TRUE(waitUntil([&] { return test.app->settingsWindow() && test.app->settingsWindow()->isVisible(); }));
        SettingsWindow *settings = test.app->settingsWindow();
        EXPECT_EQ(settings->testAttribute(Qt::WA_ShowWithoutActivating), !emptyActive);
        if (emptyActive) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(settings));
        }
    }
}

// A quit while the composition root is still being built: the load is cancelled, the root
// it still builds is published but never started, and its coordinator is shut down
// before the application ends, once. No later load begins.
TEST(VeltoraStartup, AQuitDuringASlowLoadShutsDownTheUnstartedModel)
{
    TestApplication test;
    test.loads.hold();
    MainWindow *window = test.app->openWindow();
    ASSERT_TRUE(waitUntil([&] { return test.loads.made == 1; }));
    test.app->requestTermination();
    QTest::qWait(20);
    EXPECT_EQ(test.exits, 0);

    test.loads.open();
    ASSERT_TRUE(waitUntil([&] { return test.exits > 0; }));
    VeltoraAppModel *model = test.app->startup().model();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(window->page(), Page::content);
    EXPECT_TRUE(test.loads.started.isEmpty());
    EXPECT_TRUE(coordinatorIsShutDown(*model));
    EXPECT_EQ(test.exits, 1);

    test.app->openWindow();
    QTest::qWait(20);
    EXPECT_EQ(test.loads.made, 1);
    EXPECT_EQ(test.exits, 1);
}

// Every way to quit ends the application exactly once: before any window the end is
// immediate; after one started, through the start-up object's shutdown.
TEST(VeltoraApp, EveryQuitEndsTheApplicationOnce)
{
    const struct {
        const char *name;
        std::function<void(TestApplication &)> quit;
        bool coordinatorStopped;
    } cases[] = {
        {"before any window", [](TestApplication &test) { test.app->requestTermination(); }, false},
        {"the failure screen's Quit",
         [](TestApplication &test) {
             test.loads.failures = {QStringLiteral("The index database is damaged.")};
             MainWindow *window = test.app->openWindow();
             ASSERT_TRUE(waitUntil([&] { return window->page() == Page::failure; }));
             failureButton(window, "startupFailure.quit")->click();
         },
         false},
        {"closing the last of two windows",
         [](TestApplication &test) {
             MainWindow *first = test.app->openWindow();
             MainWindow *second = test.app->openWindow();
             ASSERT_TRUE(waitUntil([&] { return second->page() == Page::content; }));
             first->close();
             QTest::qWait(20);
             EXPECT_EQ(test.exits, 0);
             EXPECT_EQ(test.app->windows(), QList<MainWindow *> {second});
             second->close();
         },
         true},
        {"two requests while the first is pending",
         [](TestApplication &test) {
             MainWindow *window = test.app->openWindow();
             ASSERT_TRUE(waitUntil([&] { return window->page() == Page::content; }));
             test.app->requestTermination();
             test.app->requestTermination();
         },
         true},
    };
    for (const auto &c : cases) {
        TestApplication test;
        c.quit(test);
        ASSERT_TRUE(waitUntil([&] { return test.exits > 0; })) << c.name;
        QTest::qWait(20);
        EXPECT_EQ(test.exits, 1) << c.name;
        if (VeltoraAppModel *model = test.app->startup().model())
            EXPECT_EQ(coordinatorIsShutDown(*model), c.coordinatorStopped) << c.name;
        else
            EXPECT_FALSE(c.coordinatorStopped) << c.name;
    }
}

// SIGINT and SIGTERM quit as Quit does; the previous dispositions come back afterwards.
TEST(VeltoraApp, TerminationSignalsQuit)
{
    for (const int number : {SIGINT, SIGTERM}) {
        struct sigaction before {};
        ::sigaction(number, nullptr, &before);
        {
            TestApplication test(AppTerminationController::defaultTimeout, true);
            MainWindow *window = test.app->openWindow();
            ASSERT_TRUE(waitUntil([&] { return window->page() == Page::content; })) << number;
            ::raise(number);
            ASSERT_TRUE(waitUntil([&] { return test.exits > 0; })) << number;
            EXPECT_TRUE(coordinatorIsShutDown(*test.app->startup().model())) << number;
        }
        struct sigaction after {};
        ::sigaction(number, nullptr, &after);
        EXPECT_EQ(after.sa_handler, before.sa_handler) << number;
    }
}

// The stored appearance: "light" is light, "system" follows the desktop, and every other
// text (another case, spaces, nothing at all) is dark, in every window.
TEST(VeltoraApp, AppearanceValuesDecideTheWindowsColours)
{
    const struct {
        std::optional<QString> stored;
        bool dark;
    } cases[] = {
        {std::nullopt, true},          {QStringLiteral("dark"), true},   {QStringLiteral("light"), false},
        {QStringLiteral("Light"), true}, {QStringLiteral("LIGHT"), true}, {QStringLiteral(" light"), true},
        {QStringLiteral("System"), true}, {QStringLiteral(""), true},     {QStringLiteral("night"), true},
    };
    for (const auto &c : cases) {
        TestApplication test(AppTerminationController::defaultTimeout, false, [&](AppPreferences &preferences) {
            if (c.stored)
                preferences.setString(AppThemeSettings::appearanceKey, *c.stored);
        });
        MainWindow *window = test.app->openWindow();
        const QString name = c.stored.value_or(QStringLiteral("(none)"));
        EXPECT_EQ(isDarkAppearance(window->palette()), c.dark) << name.toStdString();
        EXPECT_EQ(isDarkAppearance(window->loadingView()->palette()), c.dark) << name.toStdString();
        ASSERT_TRUE(waitUntil([&] { return window->page() == Page::content; }));
    }
}
