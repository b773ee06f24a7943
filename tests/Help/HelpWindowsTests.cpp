#include "App/Help/HelpGuideView.h"
#include "App/Help/HelpNavigation.h"
#include "App/Help/HelpWindows.h"
#include "App/Help/PrivacyPolicyView.h"
#include "Help/HelpTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace {

void pressEscape(QWidget *window)
{
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QWidget *target = window->focusWidget() ? window->focusWidget() : window;
    QTest::keyClick(target, Qt::Key_Escape);
}

}

// One help window: asked for again it is the same window, steered to the topic asked for,
// with the search cleared. Escape closes it, and the next one shows what was left.
TEST(HelpWindows, OneHelpWindowThatEscapeCloses)
{
    HelpNavigation navigation;
    HelpWindows windows(navigation, applicationBindings(), {"1.4", "212", "Test OS"});

    windows.showHelp(HelpTopic::shortcuts);
    QPointer<HelpGuideView> first = windows.helpWindow();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Marovi Help"));
    EXPECT_EQ(first->size(), HelpGuideView::defaultSize);

    navigation.setQuery(QStringLiteral("ocr"));
    windows.showHelp(HelpTopic::searching);
    EXPECT_EQ(windows.helpWindow(), first.data());
    EXPECT_EQ(navigation.topic(), HelpTopic::searching);
    EXPECT_EQ(navigation.query(), QString());

    navigation.setQuery(QStringLiteral("mail"));
    first->findChild<QLineEdit *>("help.search")->setFocus();
    pressEscape(first);
    ASSERT_TRUE(waitUntil([&] { return first.isNull(); }));
    EXPECT_EQ(windows.helpWindow(), nullptr);

    // The command bar's help button reopens the help as it was left.
    HelpGuideView *second = windows.openHelp();
    EXPECT_TRUE(second->isSearching());
    EXPECT_EQ(navigation.topic(), HelpTopic::searching);
    EXPECT_EQ(second->findChild<QLineEdit *>("help.search")->text(), QStringLiteral("mail"));
}

// The help's privacy link opens the one privacy window; Escape and Done close it.
TEST(HelpWindows, OnePrivacyWindowThatEscapeCloses)
{
    HelpNavigation navigation;
    HelpWindows windows(navigation, {}, {"1.4", "212", "Test OS"});
    windows.showHelp(HelpTopic::troubleshooting);
    auto *content = windows.helpWindow()->findChild<QScrollArea *>("help.content")->widget();
    QTest::mouseClick(content->findChild<QPushButton *>("help.readPrivacyPolicy"), Qt::LeftButton);
    QPointer<PrivacyPolicyView> privacy = windows.privacyWindow();
    ASSERT_TRUE(privacy);
    EXPECT_EQ(privacy->windowTitle(), QStringLiteral("Marovi Privacy"));
    EXPECT_EQ(privacy->size(), PrivacyPolicyView::defaultSize);
    EXPECT_EQ(windows.openPrivacyPolicy(), privacy.data());

    pressEscape(privacy);
    ASSERT_TRUE(waitUntil([&] { return privacy.isNull(); }));
    EXPECT_TRUE(windows.helpWindow());

    privacy = windows.openPrivacyPolicy();
    QTest::mouseClick(privacy->findChild<QPushButton *>("privacy.done"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return privacy.isNull(); }));
}

// The privacy window reads the notice from the path it is given.
TEST(HelpWindows, PrivacyNoticePathIsInjectable)
{
    HelpNavigation navigation;
    HelpWindows windows(navigation, {});
    windows.setPrivacyNoticePath(QStringLiteral("/nonexistent/PrivacyPolicy.md"));
    PrivacyPolicyView *privacy = windows.openPrivacyPolicy();
    const auto labels = privacy->findChild<QScrollArea *>("privacy.content")->widget()->findChildren<QLabel *>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels.first()->text(), QStringLiteral("The bundled privacy notice could not be opened."));
}
