/*
 * Tests the Advanced settings page: the switch for saving diagnostic logs, and the button that
 * shows or hides the debug console. Each control is found by its object name. Both controls write
 * their preference when clicked and update when that preference changes elsewhere. The console
 * button also logs the change and closes the window, while the privacy row only emits a signal on
 * the window.
 */
#include "SettingsFixture.h"

#include "App/Settings/AdvancedPage.h"
#include "App/Settings/SettingsControls.h"

#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// Fixture helpers that open the Advanced page and look up its two controls by object name.
class AdvancedPageTest : public SettingsFixture {
protected:
    void showPage() { window().selectPage(SettingsPage::advanced); }
    QPushButton *consoleButton() const
    {
        return find<SettingsActionRow>(QStringLiteral("advanced.console"))->button();
    }
    QCheckBox *persistLogs() const { return find<QCheckBox>(QStringLiteral("advanced.persistLogs")); }
};

} // namespace

TEST_F(AdvancedPageTest, WithNothingStoredLogsAreNotSavedAndTheConsoleCanBeShown)
{
    showPage();
    EXPECT_FALSE(persistLogs()->isChecked());
    EXPECT_EQ(persistLogs()->accessibleName(), QStringLiteral("Save diagnostic logs"));
    EXPECT_EQ(persistLogs()->accessibleDescription(),
              QStringLiteral("Logs can include paths, searches, and email addresses."));
    EXPECT_EQ(consoleButton()->text(), QStringLiteral("Show Console"));
    persistLogs()->click();
    // With no stored value the switch starts unchecked, so one click stores true.
    EXPECT_EQ(m_preferences.boolValue(AdvancedPage::persistDebugLogsKey), true);
}

TEST_F(AdvancedPageTest, TheConsoleButtonFlipsTheSettingLogsItAndClosesTheWindow)
{
    const struct {
        bool visibleBefore;
        const char *button;
        const char *logged;
    } cases[] = {
        {false, "Show Console", "Debug console opened"},
        {true, "Hide Console", "Debug console hidden"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.button);
        // Discarding the window makes each case build a fresh page that reads the visibility
        // stored on the next line.
        m_window.reset();
        m_preferences.setBool(AdvancedPage::debugConsoleVisibleKey, testCase.visibleBefore);
        showPage();
        ASSERT_EQ(consoleButton()->text(), QString::fromLatin1(testCase.button));
        consoleButton()->click();
        // The click inverts the stored visibility, logs the matching info message and hides the
        // settings window.
        EXPECT_EQ(m_preferences.boolValue(AdvancedPage::debugConsoleVisibleKey), !testCase.visibleBefore);
        EXPECT_EQ(logged(DebugLogLevel::info).last(), QString::fromLatin1(testCase.logged));
        EXPECT_FALSE(window().isVisible());
    }
}

TEST_F(AdvancedPageTest, TheButtonFollowsTheSettingChangedElsewhere)
{
    showPage();
    // Changing the stored values without touching the page must still update the button text and
    // the switch.
    m_preferences.setBool(AdvancedPage::debugConsoleVisibleKey, true);
    EXPECT_EQ(consoleButton()->text(), QStringLiteral("Hide Console"));
    m_preferences.setBool(AdvancedPage::persistDebugLogsKey, true);
    EXPECT_TRUE(persistLogs()->isChecked());
}

TEST_F(AdvancedPageTest, PrivacyPolicyAsksForTheNoticeAndLeavesTheWindowOpen)
{
    showPage();
    QSignalSpy requested(&window(), &SettingsWindow::privacyPolicyRequested);
    find<SettingsActionRow>(QStringLiteral("advanced.privacy"))->button()->click();
    // The privacy row only emits privacyPolicyRequested, once per click, and the window stays open
    // on the Advanced page.
    EXPECT_EQ(requested.size(), 1);
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(window().currentPage(), SettingsPage::advanced);
}
