/*
 * Tests the settings window's shell: parsing of page and maintenance action names, the sidebar and
 * the page headers, the refresh each page triggers, the shared banner, and the maintenance alert
 * with its outcomes. Most tests use the fixture unchanged under the alias SettingsWindowTest,
 * while the name-parsing and action-row tests build their subjects without it. Maintenance runs
 * are awaited either by waitUntil on isRunningMaintenance or by awaitInEventLoop on the task
 * runMaintenanceAction returns.
 */
#include "SettingsFixture.h"

#include "App/Settings/SettingsMaintenanceAction.h"
#include "App/Settings/SettingsControls.h"
#include "App/Settings/SettingsPage.h"
#include "App/VeltoraColors.h"
#include "App/Views/Theme/AppearanceController.h"

#include <QFile>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

using SettingsWindowTest = SettingsFixture;

// Returns null while no maintenance alert exists under the window.
QMessageBox *openAlert(const SettingsWindow &window)
{
    return window.findChild<QMessageBox *>(QStringLiteral("settings.maintenanceAlert"));
}

} // namespace

// Parsing accepts only the exact raw names; a different case, a leading space or an empty string
// gives no value.
TEST(SettingsPageTest, PagesAreMadeOnlyFromExactCaseNames)
{
    const struct {
        const char *text;
        std::optional<SettingsPage> page;
    } cases[] = {
        {"folders", SettingsPage::folders},     {"fileTypes", SettingsPage::fileTypes},
        {"search", SettingsPage::search},       {"appearance", SettingsPage::appearance},
        {"storage", SettingsPage::storage},     {"advanced", SettingsPage::advanced},
        {"Folders", std::nullopt},              {"filetypes", std::nullopt},
        {" search", std::nullopt},              {"", std::nullopt},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(SettingsPages::fromRawValue(QString::fromLatin1(testCase.text)), testCase.page) << testCase.text;

    const struct {
        const char *text;
        std::optional<SettingsMaintenanceAction> action;
    } actions[] = {
        {"resetKeepingLocations", SettingsMaintenanceAction::resetKeepingLocations},
        {"factoryReset", SettingsMaintenanceAction::factoryReset},
        {"FactoryReset", std::nullopt},
        {"reset", std::nullopt},
    };
    for (const auto &testCase : actions)
        EXPECT_EQ(SettingsMaintenanceActions::fromRawValue(QString::fromLatin1(testCase.text)), testCase.action)
            << testCase.text;
}

// A fresh window opens on Folders and has not yet measured the database or loaded the embedding
// status.
TEST_F(SettingsWindowTest, ANewWindowShowsFoldersAndReadsNothingYet)
{
    window();
    EXPECT_EQ(window().currentPage(), SettingsPage::folders);
    EXPECT_EQ(find<QLabel>(QStringLiteral("settings.pageTitle"))->text(), QStringLiteral("Folders"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("settings.pageSubtitle"))->text(),
              QStringLiteral("Choose where Marovi looks for your files."));
    EXPECT_NE(find<QWidget>(QStringLiteral("folders")), nullptr);
    // A footprint of 0 shows that the storage measurement has not run yet.
    EXPECT_EQ(state().databaseFootprintBytes(), 0);
    EXPECT_FALSE(state().hasLoadedEmbeddingStatus());
    EXPECT_TRUE(bannerText().isEmpty());
    // The window opens at least as wide as its minimum size, and that minimum is set on the
    // widget.
    EXPECT_GE(window().width(), SettingsWindow::minimumWindowSize.width());
    EXPECT_EQ(window().minimumSize(), SettingsWindow::minimumWindowSize);
}

TEST_F(SettingsWindowTest, TheSidebarListsTwoSectionsOfPagesAndEachPageHasItsHeader)
{
    window();
    const auto *list = find<QListView>(QStringLiteral("settings.pages"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->accessibleName(), QStringLiteral("Settings categories"));
    QStringList rows;
    QStringList selectable;
    // Headings lack the selectable flag, so only page rows add their accessible description to
    // selectable.
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        rows.append(index.data().toString());
        if (index.flags() & Qt::ItemIsSelectable)
            selectable.append(index.data(Qt::AccessibleDescriptionRole).toString());
    }
    // Rows 0 and 4 are the section headings, which the tests below click.
    EXPECT_EQ(rows, QStringList({"Search & indexing", "Folders", "File Types", "Search", "Application", "Appearance",
                                 "Storage", "Advanced"}));
    EXPECT_EQ(selectable, QStringList({"settings.folders", "settings.fileTypes", "settings.search",
                                       "settings.appearance", "settings.storage", "settings.advanced"}));

    const struct {
        SettingsPage page;
        const char *title;
        const char *subtitle;
    } cases[] = {
        {SettingsPage::fileTypes, "File Types", "Choose which kinds of files appear in search."},
        {SettingsPage::search, "Search", "Fine-tune how Marovi ranks your results."},
        {SettingsPage::appearance, "Appearance", "Make Marovi feel at home on your computer."},
        {SettingsPage::storage, "Storage", "Manage your local search database."},
        {SettingsPage::advanced, "Advanced", "Diagnostics, privacy, and troubleshooting."},
        {SettingsPage::folders, "Folders", "Choose where Marovi looks for your files."},
    };
    // Folders comes last so the loop ends on the default page.
    for (const auto &testCase : cases) {
        window().selectPage(testCase.page);
        EXPECT_EQ(window().currentPage(), testCase.page);
        EXPECT_EQ(find<QLabel>(QStringLiteral("settings.pageTitle"))->text(), QString::fromUtf8(testCase.title));
        EXPECT_EQ(find<QLabel>(QStringLiteral("settings.pageSubtitle"))->text(),
                  QString::fromUtf8(testCase.subtitle));
        // Each page's content widget is named from the page's raw value.
        EXPECT_EQ(window().pageContent()->objectName(),
                  QStringLiteral("settings.page.") + SettingsPages::rawValue(testCase.page));
    }
}

// Clearing the selection keeps selectedPage empty but shows Folders, and neither the storage
// measurement nor the embedding status is read.
TEST_F(SettingsWindowTest, WithNoRowSelectedTheWindowShowsFoldersAndRefreshesNothing)
{
    window().selectPage(SettingsPage::fileTypes);
    window().selectPage(std::nullopt);
    EXPECT_EQ(window().selectedPage(), std::nullopt);
    EXPECT_EQ(window().currentPage(), SettingsPage::folders);
    EXPECT_EQ(find<QLabel>(QStringLiteral("settings.pageTitle"))->text(), QStringLiteral("Folders"));
    EXPECT_NE(find<QWidget>(QStringLiteral("folders")), nullptr);
    EXPECT_EQ(state().databaseFootprintBytes(), 0);
    EXPECT_FALSE(state().hasLoadedEmbeddingStatus());
}

// The section headings are no pages: a click on one leaves the page shown, and the arrow
// keys step over them from page to page.
TEST_F(SettingsWindowTest, TheSectionHeadingsAreNotChosenByTheMouseOrTheKeys)
{
    window().selectPage(SettingsPage::appearance);
    auto *list = find<QListView>(QStringLiteral("settings.pages"));
    // Indices 0 and 4 are the two headings listed above; clicking either keeps the selection on
    // Appearance.
    for (const int heading : {0, 4}) {
        const QRect row = list->visualRect(list->model()->index(heading, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        EXPECT_EQ(window().selectedPage(), SettingsPage::appearance) << heading;
    }
    const struct {
        SettingsPage from;
        Qt::Key key;
        SettingsPage to;
    } moves[] = {
        {SettingsPage::search, Qt::Key_Down, SettingsPage::appearance},
        {SettingsPage::appearance, Qt::Key_Up, SettingsPage::search},
        {SettingsPage::folders, Qt::Key_Up, SettingsPage::folders},
    };
    // The list needs keyboard focus for the key clicks to move its selection.
    list->setFocus();
    // Up from Folders stays on Folders because the only row above it is a heading.
    for (const auto &move : moves) {
        window().selectPage(move.from);
        QTest::keyClick(list, move.key);
        EXPECT_EQ(window().selectedPage(), move.to) << SettingsPages::rawValue(move.from).toStdString();
    }
}

// With the window open, the headings take the secondary text colour of each appearance it
// switches to.
TEST_F(SettingsWindowTest, TheSectionHeadingsFollowAnAppearanceSwitch)
{
    window();
    // The application palette is saved and restored at the end so later tests see the usual
    // colours.
    const QPalette before = QApplication::palette();
    const QColor accent = QColor::fromRgbF(0.20f, 0.45f, 0.85f);
    auto *list = find<QListView>(QStringLiteral("settings.pages"));
    QList<QColor> colours;
    for (const bool dark : {false, true, false}) {
        QApplication::setPalette(dark ? AppearanceController::darkPalette(accent)
                                      : AppearanceController::lightPalette(accent));
        // Lets the palette change events reach the window before its colours are read.
        QCoreApplication::processEvents();
        // The expected colour is resolved against the window's palette as it stands after the
        // switch.
        const QColor expected = VeltoraColors::textSecondary.resolved(window().palette());
        for (const int heading : {0, 4}) {
            const QVariant foreground = list->model()->index(heading, 0).data(Qt::ForegroundRole);
            EXPECT_EQ(foreground.value<QBrush>().color(), expected) << dark << ' ' << heading;
        }
        colours.append(expected);
    }
    QApplication::setPalette(before);
    // Light and dark give different colours, so matching both shows that the headings followed the
    // switch.
    EXPECT_NE(colours[0], colours[1]);
}

TEST_F(SettingsWindowTest, ChoosingStorageMeasuresTheDatabaseEachTime)
{
    window().selectPage(SettingsPage::storage);
    const qint64 first = state().databaseFootprintBytes();
    EXPECT_GT(first, 0);
    // The page's figure equals the store's own measurement of the database path.
    EXPECT_EQ(first, SQLiteIndexStore::databaseFootprintBytes(databasePath()));

    // A backup taken before a migration counts too, and is found the next time the page is chosen.
    QFile backup(databasePath() + QStringLiteral(".backup-1700000000"));
    ASSERT_TRUE(backup.open(QIODevice::WriteOnly));
    backup.write(QByteArray(4096, 'x'));
    backup.close();
    // Choosing another page does not measure again, so the figure stays unchanged until Storage is
    // chosen once more.
    window().selectPage(SettingsPage::folders);
    EXPECT_EQ(state().databaseFootprintBytes(), first);
    window().selectPage(SettingsPage::storage);
    EXPECT_EQ(state().databaseFootprintBytes(), first + 4096);
}

TEST_F(SettingsWindowTest, ChoosingSearchReadsTheEmbeddingStatusEachTime)
{
    window().selectPage(SettingsPage::search);
    ASSERT_TRUE(waitUntil([&] { return state().hasLoadedEmbeddingStatus(); }));
    EXPECT_EQ(state().embeddingProviderIdentifier(), std::nullopt);
    EXPECT_EQ(state().embeddingCacheCount(), 0);

    // A count written into the state is replaced by the real count of zero when the page is chosen
    // again.
    state().setEmbeddingCacheCount(7);
    window().selectPage(SettingsPage::folders);
    window().selectPage(SettingsPage::search);
    ASSERT_TRUE(waitUntil([&] { return state().embeddingCacheCount() == 0; }));
}

TEST_F(SettingsWindowTest, TheBannerStaysAcrossPagesUntilReplacedOrDismissed)
{
    // Setting the message through state() builds the window, so the banner exists for bannerText.
    state().setMaintenanceMessage(QStringLiteral("First message."));
    EXPECT_EQ(bannerText(), QStringLiteral("First message."));
    window().selectPage(SettingsPage::advanced);
    EXPECT_EQ(bannerText(), QStringLiteral("First message."));
    state().setMaintenanceMessage(QStringLiteral("Second message."));
    EXPECT_EQ(bannerText(), QStringLiteral("Second message."));
    auto *dismiss = find<QAbstractButton>(QStringLiteral("settings.banner.dismiss"));
    // Accepts the expected name as either the accessible name or the button text.
    EXPECT_EQ(dismiss->accessibleName().isEmpty() ? dismiss->text() : dismiss->accessibleName(),
              QStringLiteral("Dismiss settings message"));
    dismiss->click();
    EXPECT_TRUE(bannerText().isEmpty());
    EXPECT_EQ(state().maintenanceMessage(), std::nullopt);
}

TEST_F(SettingsWindowTest, CancelInTheAlertChangesNothingAndTheActionCanBeAskedAgain)
{
    window().requestMaintenance(SettingsMaintenanceAction::factoryReset);
    QMessageBox *alert = openAlert(window());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Factory Reset Database"));
    EXPECT_EQ(alert->informativeText(), SettingsMaintenanceActions::message(SettingsMaintenanceAction::factoryReset));
    EXPECT_EQ(find<QPushButton>(QStringLiteral("settings.maintenanceAlert.confirm"))->text(),
              QStringLiteral("Erase Everything"));
    // The pending action is held while the alert is open and cleared when it closes.
    EXPECT_EQ(window().pendingMaintenanceAction(), SettingsMaintenanceAction::factoryReset);
    find<QPushButton>(QStringLiteral("settings.maintenanceAlert.cancel"))->click();
    // The alert goes away only after the event loop runs, so the test waits for it to vanish.
    ASSERT_TRUE(waitUntil([&] { return openAlert(window()) == nullptr; }));
    EXPECT_EQ(window().pendingMaintenanceAction(), std::nullopt);
    EXPECT_FALSE(state().isRunningMaintenance());
    EXPECT_TRUE(bannerText().isEmpty());

    window().requestMaintenance(SettingsMaintenanceAction::resetKeepingLocations);
    ASSERT_NE(openAlert(window()), nullptr);
    EXPECT_EQ(find<QPushButton>(QStringLiteral("settings.maintenanceAlert.confirm"))->text(),
              QStringLiteral("Reset Search Data"));
    // Escape dismisses the alert like Cancel.
    QTest::keyClick(openAlert(window()), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return openAlert(window()) == nullptr; }));
    EXPECT_EQ(window().pendingMaintenanceAction(), std::nullopt);
    EXPECT_TRUE(bannerText().isEmpty());
}

// Each case confirms one action; a failing keyring makes the factory reset fail, and the footprint
// is then left unmeasured.
TEST_F(SettingsWindowTest, AConfirmedResetReportsItsOutcomeAndMeasuresTheDatabase)
{
    const struct {
        SettingsMaintenanceAction action;
        bool keyringFails;
        const char *banner;
        bool measured;
    } cases[] = {
        {SettingsMaintenanceAction::resetKeepingLocations, false,
         "Search data reset. Marovi is rebuilding from your saved folders.", true},
        {SettingsMaintenanceAction::factoryReset, false,
         "Database reset complete. Saved indexed locations were removed.", true},
        {SettingsMaintenanceAction::factoryReset, true,
         "Factory Reset Database failed: The keyring is locked.", false},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.banner);
        m_keyringFails = testCase.keyringFails;
        window().selectPage(SettingsPage::storage);
        // A footprint of 1 acts as a marker, showing afterwards whether the database was measured
        // again.
        state().setDatabaseFootprintBytes(1);
        window().requestMaintenance(testCase.action);
        find<QPushButton>(QStringLiteral("settings.maintenanceAlert.confirm"))->click();
        // The running flag is set as soon as the confirmation is clicked, before the reset
        // finishes.
        EXPECT_TRUE(state().isRunningMaintenance());
        ASSERT_TRUE(waitUntil([&] { return !state().isRunningMaintenance(); }));
        EXPECT_EQ(bannerText(), QString::fromUtf8(testCase.banner));
        EXPECT_EQ(state().databaseFootprintBytes(),
                  testCase.measured ? SQLiteIndexStore::databaseFootprintBytes(databasePath()) : 1);
        EXPECT_EQ(window().pendingMaintenanceAction(), std::nullopt);
    }
}

TEST_F(SettingsWindowTest, AResetRefusedDuringOtherMaintenanceSaysWhy)
{
    window();
    // The first task is held unawaited, so it is still running when the second request arrives and
    // is refused.
    auto first = window().runMaintenanceAction(SettingsMaintenanceAction::resetKeepingLocations);
    awaitInEventLoop(window().runMaintenanceAction(SettingsMaintenanceAction::resetKeepingLocations));
    EXPECT_EQ(bannerText(), QStringLiteral("Reset Search Data failed: Database maintenance is already in progress"));
    // Awaiting the first task afterwards shows its success replacing the refusal in the banner.
    awaitInEventLoop(std::move(first));
    EXPECT_EQ(bannerText(), QStringLiteral("Search data reset. Marovi is rebuilding from your saved folders."));
}

TEST_F(SettingsWindowTest, EscapeAndDoneCloseTheWindow)
{
    for (const bool escape : {true, false}) {
        // Each pass resets the window so that window() builds and shows a fresh one.
        m_window.reset();
        window().activateWindow();
        ASSERT_TRUE(window().isVisible());
        if (escape)
            QTest::keyClick(window().focusWidget() ? window().focusWidget() : &window(), Qt::Key_Escape);
        else
            find<QPushButton>(QStringLiteral("settings.done"))->click();
        EXPECT_FALSE(window().isVisible()) << (escape ? "Escape" : "Done");
    }
}

// Builds a standalone action row, once destructive and once plain.
TEST(SettingsActionRowTest, OnlyAnEnabledButtonTakesTheRowsTint)
{
    for (const bool destructive : {true, false}) {
        SCOPED_TRACE(destructive ? "destructive" : "plain");
        SettingsActionRow row(QStringLiteral("Reset search data"), QStringLiteral("Clear indexed file content."),
                              QStringLiteral("Reset…"), VeltoraColors::warning, destructive);
        // A destructive row is tinted with the warning colour and a plain one with the heading
        // colour, both resolved against the row's palette.
        const QColor tint = (destructive ? VeltoraColors::warning : VeltoraColors::textHeading).resolved(row.palette());
        // With the button disabled, its active ButtonText keeps the tint while the disabled group
        // shows a different colour.
        row.button()->setEnabled(false);
        const QPalette shown = row.button()->palette();
        EXPECT_EQ(shown.color(QPalette::Active, QPalette::ButtonText), tint);
        EXPECT_NE(shown.color(QPalette::Disabled, QPalette::ButtonText), tint);
    }
}
