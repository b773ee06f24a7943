/*
 * Tests the command bar widget on its own, built over preferences kept in a temporary folder. Each
 * test sets the bar's state through its setters, then reads back which buttons are enabled, their
 * accessibility text and tooltips, and the signal each control emits.
 */
#include "App/Shell/CommandBarView.h"
#include "App/Views/Controls/PlainSymbolButton.h"
#include "App/Views/Controls/ToolbarTextButton.h"
#include "Common/TemporaryFolder.h"
#include "Model/AppPreferences.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Members are initialised in declaration order, so the folder exists before the preferences file
// path is taken, and the preferences exist before the bar that reads them.
class CommandBarViewTest : public ::testing::Test {
protected:
    TemporaryFolder m_folder;
    AppPreferences m_preferences {m_folder.filePath(QStringLiteral("settings.json"))};
    CommandBarView m_bar {m_preferences};
};

TEST_F(CommandBarViewTest, OpenRevealAndExportFollowWhatTheWindowHas)
{
    struct Case {
        bool hasSelection;
        bool canExport;
    };
    // Covers all four combinations, so each flag is shown to affect only its own controls.
    for (const Case test : {Case {false, false}, Case {true, false}, Case {false, true}, Case {true, true}}) {
        m_bar.setHasSelection(test.hasSelection);
        m_bar.setCanExportResults(test.canExport);
        EXPECT_EQ(m_bar.openButton()->isEnabled(), test.hasSelection);
        EXPECT_EQ(m_bar.revealButton()->isEnabled(), test.hasSelection);
        EXPECT_TRUE(m_bar.helpButton()->isEnabled());
        EXPECT_TRUE(m_bar.settingsButton()->isEnabled());
        // The menu always opens; only its item follows the rows.
        EXPECT_TRUE(m_bar.exportButton()->isEnabled());
        // Only the export menu's action follows canExport. The button that opens the menu stays
        // enabled.
        EXPECT_EQ(m_bar.exportAction()->isEnabled(), test.canExport);
        // The menu holds exactly one action, the export action.
        EXPECT_EQ(m_bar.exportButton()->menu()->actions(), QList<QAction *>({m_bar.exportAction()}));
        EXPECT_EQ(m_bar.exportAction()->text(), QStringLiteral("Export Results as CSV"));
    }
}

TEST_F(CommandBarViewTest, TheAppearanceButtonOffersTheOtherLookAndNamesTheCurrentOne)
{
    struct Case {
        AppAppearance appearance;
        QString symbol;
        QString help;
        QString value;
    };
    // Light mode offers dark, and both dark and system appearance offer light. The description
    // names the current look.
    const std::vector<Case> cases {
        {AppAppearance::light, QStringLiteral("sun.max"), QStringLiteral("Switch to Dark Mode"),
         QStringLiteral("Light Mode")},
        {AppAppearance::dark, QStringLiteral("moon.stars"), QStringLiteral("Switch to Light Mode"),
         QStringLiteral("Dark Mode")},
        {AppAppearance::system, QStringLiteral("circle.lefthalf.filled"), QStringLiteral("Switch to Light Mode"),
         QStringLiteral("System Appearance")},
    };
    for (const Case &test : cases) {
        // The static lookup is compared whole, against an aggregate built from the case's three
        // strings.
        EXPECT_EQ(CommandBarView::appearanceLook(test.appearance),
                  (CommandBarView::AppearanceLook {test.symbol, test.help, test.value}));
        m_bar.setAppearance(test.appearance);
        QAbstractButton *button = m_bar.appearanceButton();
        EXPECT_EQ(button->accessibleName(), test.help);
        EXPECT_EQ(button->toolTip(), test.help);
        EXPECT_EQ(button->accessibleDescription(), test.value);
    }
}

TEST_F(CommandBarViewTest, TheSidebarButtonSaysWhatItWillDo)
{
    // Setting true, false and then true again checks that the name switches both ways and back.
    for (const bool visible : {true, false, true}) {
        m_bar.setSidebarVisible(visible);
        EXPECT_EQ(m_bar.sidebarButton()->accessibleName(),
                  visible ? QStringLiteral("Hide sidebar") : QStringLiteral("Show sidebar"));
    }
}

TEST_F(CommandBarViewTest, ThePanelTitleStandsAsGiven)
{
    // The title mixes markup, an ampersand and a %1 placeholder, so any rendering or substitution
    // would change it.
    const QString title = QStringLiteral("Files in <b>R&D</b> %1");
    m_bar.setPanelTitle(title);
    EXPECT_EQ(m_bar.panelTitle(), title);
    auto *label = m_bar.findChild<QLabel *>(QStringLiteral("commandBar.panelTitle"));
    ASSERT_NE(label, nullptr);
    // Plain text format keeps the tags from being drawn as rich text.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST_F(CommandBarViewTest, EachControlAsksForItsCommand)
{
    // A selection and exportable results enable open, reveal and the export action, so every case
    // can fire.
    m_bar.setHasSelection(true);
    m_bar.setCanExportResults(true);
    struct Case {
        const char *name;
        std::function<void()> activate;
        void (CommandBarView::*signal)();
    };
    const std::vector<Case> cases {
        {"sidebar", [this] { m_bar.sidebarButton()->click(); }, &CommandBarView::toggleSidebarRequested},
        {"open", [this] { m_bar.openButton()->click(); }, &CommandBarView::openSelectionRequested},
        {"reveal", [this] { m_bar.revealButton()->click(); }, &CommandBarView::revealSelectionRequested},
        {"help", [this] { m_bar.helpButton()->click(); }, &CommandBarView::helpRequested},
        {"settings", [this] { m_bar.settingsButton()->click(); }, &CommandBarView::settingsRequested},
        {"appearance", [this] { m_bar.appearanceButton()->click(); }, &CommandBarView::toggleAppearanceRequested},
        {"export", [this] { m_bar.exportAction()->trigger(); }, &CommandBarView::exportCSVRequested},
        {"open by keyboard", [this] {
             // The button needs focus before a space key press can activate it.
             m_bar.openButton()->setFocus();
             QTest::keyClick(m_bar.openButton(), Qt::Key_Space);
         },
         &CommandBarView::openSelectionRequested},
    };
    // The bar is shown and exposed so that focus and key events reach its buttons.
    m_bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_bar));
    for (const Case &test : cases) {
        // A fresh spy for each case checks that the control emits its own signal exactly once.
        QSignalSpy spy(&m_bar, test.signal);
        test.activate();
        EXPECT_EQ(spy.count(), 1) << test.name;
    }
}

}
