/*
 * Drives the main content window through its fixture to check what it shows and how its commands
 * reach the search model, the preview pane, the file actions, the preferences and the log. Two
 * plain tests check pure rules against tables of cases. The fixture tests index documents, run a
 * search, show the window and then act through the view's calls, buttons, dialogs and signals.
 * Delays are not waited out in real time: the fixture's wake source fires scheduled wakes on
 * demand, so toasts and pauses can be checked step by step. Asynchronous search and preview work
 * is awaited with waitUntil or settled before asserting.
 */
#include "App/Preview/PreviewPaneModel.h"
#include "App/Preview/PreviewPaneView.h"
#include "App/Shell/CommandBarView.h"
#include "App/Shell/ToastView.h"
#include "App/Views/ActionConfirmation.h"
#include "App/Views/Console/DebugConsoleView.h"
#include "App/Views/Controls/PlainSymbolButton.h"
#include "App/Views/Controls/ToolbarTextButton.h"
#include "App/Views/FailedFiles/FailedFilesView.h"
#include "App/Views/FolderChooser.h"
#include "App/Views/Results/ResultsTableView.h"
#include "App/Views/Sidebar/SidebarView.h"
#include "App/Views/Status/StatusStripView.h"
#include "App/Views/Welcome/WelcomeView.h"
#include "Indexing/IndexCoordinator.h"
#include "ContentFixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>

namespace {

// Adds to ContentFixture a shortcut to a shown window with results and a check on the toast;
// m_leases keeps what addDocuments returned for the last showLeases call.
class ContentViewTest : public ContentFixture {
protected:
    // Indexes `count` files holding "lease", searches for them and shows the window.
    void showLeases(int count)
    {
        m_leases = addDocuments(count, QStringLiteral("lease"));
        // An ASSERT inside a void helper returns only from the helper, not from the test; the
        // failure is still recorded, so the calling test should not rely on the window being shown
        // after a failed search.
        ASSERT_TRUE(searchFor(QStringLiteral("lease")));
        view().show();
        // Waiting for exposure lets later checks on visibility and geometry see a mapped window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view()));
    }

    // A hidden toast never counts, whatever text it still holds; both visibility and the exact
    // message must match.
    bool toastShows(const QString &message) { return view().toast().isVisible() && view().toast().message() == message; }

    QStringList m_leases;
};

// The welcome screen is expected only when there are no roots, no mail and no results at once.
TEST(ContentViewRules, TheWelcomeScreenStandsOnlyWhileThereIsNothingAtAll)
{
    struct Case {
        bool roots;
        qint64 mail;
        bool results;
        bool welcome;
    };
    // The first row is the empty case; the next three each turn on one input, and the last turns
    // on all three. Only the first expects the welcome.
    const std::vector<Case> cases {
        {false, 0, false, true}, {true, 0, false, false}, {false, 3, false, false},
        {false, 0, true, false}, {true, 3, true, false},
    };
    for (const Case &test : cases)
        EXPECT_EQ(ContentView::showsWelcome(test.roots, test.mail, test.results), test.welcome)
            << test.roots << " " << test.mail << " " << test.results;
}

// Only the exact lowercase words "light" and "system" keep their meaning. A capitalised "Light",
// an unknown word and no stored value all read as dark.
TEST(ContentViewRules, AStoredAppearanceOtherThanLightOrSystemIsDark)
{
    struct Case {
        std::optional<QString> stored;
        AppAppearance shown;
    };
    const std::vector<Case> cases {
        {QStringLiteral("light"), AppAppearance::light}, {QStringLiteral("system"), AppAppearance::system},
        {QStringLiteral("dark"), AppAppearance::dark},   {QStringLiteral("Light"), AppAppearance::dark},
        {QStringLiteral("sepia"), AppAppearance::dark},  {std::nullopt, AppAppearance::dark},
    };
    for (const Case &test : cases)
        EXPECT_EQ(ContentView::appearance(test.stored), test.shown) << test.stored.value_or("none").toStdString();
}

TEST_F(ContentViewTest, AFreshIndexShowsTheWelcomeScreenAndResultsShowThePanes)
{
    view().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view()));
    EXPECT_TRUE(view().isShowingWelcome());
    EXPECT_TRUE(view().commandBar()->isVisible());
    EXPECT_TRUE(view().statusStrip()->isVisible());
    // The window keeps a minimum size of at least 1080 by 720 even on the welcome screen.
    EXPECT_GE(view().minimumWidth(), 1080);
    EXPECT_GE(view().minimumHeight(), 720);

    // Two indexed documents and a search are enough to turn the welcome off; both rows are
    // displayed.
    addDocuments(2, QStringLiteral("lease"));
    ASSERT_TRUE(searchFor(QStringLiteral("lease")));
    EXPECT_FALSE(view().isShowingWelcome());
    EXPECT_EQ(view().displayedResults().rows.size(), 2);
    // Nothing is indexed as a location, so the list says so over the rows it still shows.
    EXPECT_FALSE(view().resultsView()->hasIndexedRoots());
}

TEST_F(ContentViewTest, OpeningARowByItsPlaceIgnoresPlacesOutsideTheRows)
{
    showLeases(3);
    const qsizetype count = view().displayedResults().rows.size();
    ASSERT_EQ(count, 3);
    // These are the two places just outside the rows: with three rows, -1 and 3. Neither may open
    // a file or show a toast.
    for (const int row : {-1, int(count)}) {
        view().openResultAtDisplayedRow(row);
        EXPECT_TRUE(m_fileActions.opened.isEmpty()) << row;
        EXPECT_FALSE(view().toast().isVisible()) << row;
    }
    // The last valid place, count - 1 (2 here), opens that row's path once and toasts "Opened "
    // plus its file name.
    view().openResultAtDisplayedRow(int(count) - 1);
    const SearchResult last = view().displayedResults().rows.last();
    EXPECT_EQ(m_fileActions.opened, QStringList({last.path}));
    EXPECT_TRUE(toastShows(QStringLiteral("Opened ") + last.fileName));
    // The opened row becomes the person's selection.
    EXPECT_EQ(view().resultSelection(), (ResultSelectionState {last.id, last.path, std::nullopt}));
}

// Open and reveal toast only on success; every failure leaves no toast and exactly one warning
// naming the file.
TEST_F(ContentViewTest, OpenAndRevealConfirmOnlyWhatHappened)
{
    showLeases(2);
    struct Case {
        const char *name;
        bool fileExists;
        bool desktopTakes;
        bool reveal;
        bool toast;
    };
    // Each row sets whether the file is on disk, whether the desktop accepts the request, and
    // whether the action is reveal rather than open. The toast is expected only where the file
    // exists and the desktop takes it.
    const std::vector<Case> cases {
        {"opened", true, true, false, true},
        {"no application took it", true, false, false, false},
        {"the file is gone", false, true, false, false},
        {"revealed", true, true, true, true},
        {"no file manager and no folder", true, false, true, false},
        {"the file to reveal is gone", false, true, true, false},
    };
    for (const Case &test : cases) {
        const SearchResult target = view().displayedResults().rows.first();
        view().selectResult(target);
        // The file is moved aside, not deleted, so it can be put back at the end of the case;
        // every case works on the same first row.
        const QString moved = target.path + QStringLiteral(".moved");
        if (!test.fileExists) {
            ASSERT_TRUE(QFile::rename(target.path, moved)) << test.name;
        }
        m_fileActions.desktopTakes = test.desktopTakes;
        // Firing all pending wakes hides a toast left by the previous case, which the next
        // assertion requires before acting.
        m_wakes.fireAll();
        ASSERT_FALSE(view().toast().isVisible()) << test.name;
        // Counting warnings first lets the failure branch look only at warnings this case added.
        const qsizetype warningsBefore = logged(DebugLogLevel::warning).size();

        // Reveal works on the selection made above; open takes the target directly.
        if (test.reveal)
            view().revealSelection();
        else
            view().openResult(target);

        EXPECT_EQ(view().toast().isVisible(), test.toast) << test.name;
        if (test.toast) {
            EXPECT_EQ(view().toast().message(), test.reveal ? QStringLiteral("Revealed in File Manager")
                                                            : QStringLiteral("Opened ") + target.fileName)
                << test.name;
        } else {
            // mid skips the warnings logged before this case, so an earlier case's warning cannot
            // be counted.
            const QStringList warnings = logged(DebugLogLevel::warning).mid(warningsBefore);
            ASSERT_EQ(warnings.size(), 1) << test.name;
            EXPECT_TRUE(warnings.first().contains(target.fileName)) << test.name << ": " << warnings.first().toStdString();
        }
        if (!test.fileExists) {
            ASSERT_TRUE(QFile::rename(moved, target.path)) << test.name;
        }
    }
}

TEST_F(ContentViewTest, AnEmailRowOpensOnlyAWebLinkAndNeverReveals)
{
    showLeases(1);
    // A hand-built email result that is not among the displayed rows; only its fields set here
    // matter to the view.
    SearchResult mail;
    mail.id = -4;
    mail.fileName = QStringLiteral("Re: the lease");
    mail.fileType = QStringLiteral("EML");
    mail.sourceType = SearchSourceType::email;
    struct Case {
        QString path;
        std::optional<QString> opened;
        QString toast;
    };
    // Only the https link opens, even with the scheme in capitals; a file URL and plain text open
    // nothing and toast "No web link for this email".
    const std::vector<Case> cases {
        {QStringLiteral("HTTPS://outlook.example/mail/4"), QStringLiteral("HTTPS://outlook.example/mail/4"),
         QStringLiteral("Opened message link")},
        {QStringLiteral("file:///etc/passwd"), std::nullopt, QStringLiteral("No web link for this email")},
        {QStringLiteral("not a link"), std::nullopt, QStringLiteral("No web link for this email")},
    };
    for (const Case &test : cases) {
        // Cleared so each case sees only the links it opened itself.
        m_fileActions.openedLinks.clear();
        mail.path = test.path;
        view().openResult(mail);
        EXPECT_EQ(view().toast().message(), test.toast) << test.path.toStdString();
        if (test.opened) {
            EXPECT_EQ(m_fileActions.openedLinks, QList<QUrl>({QUrl(*test.opened)}));
        } else {
            EXPECT_TRUE(m_fileActions.openedLinks.isEmpty()) << test.path.toStdString();
        }
    }
    // The message is no displayed row, so nothing is selected to reveal or preview.
    m_wakes.fireAll();
    // Revealing with no displayed row selected reveals nothing.
    view().revealSelection();
    EXPECT_TRUE(m_fileActions.revealed.isEmpty());
}

// writeSelection accepts only ids of displayed rows; an unknown id leaves the selection as it was,
// and no id clears it.
TEST_F(ContentViewTest, TheTablesSelectionWritesOnlyDisplayedRows)
{
    showLeases(3);
    const QList<SearchResult> rows = view().displayedResults().rows;
    // The first search selected the top row by itself.
    EXPECT_EQ(view().resultSelection(), (ResultSelectionState {rows.first().id, rows.first().path, rows.first().id}));

    // Choosing the second row moves the table and the preview to it, and the third field becomes
    // empty because the choice is now the person's.
    view().writeSelection(rows.at(1).id);
    const ResultSelectionState chosen {rows.at(1).id, rows.at(1).path, std::nullopt};
    EXPECT_EQ(view().resultSelection(), chosen);
    EXPECT_EQ(view().resultsView()->selectedResultID(), rows.at(1).id);
    EXPECT_EQ(view().previewView()->result(), rows.at(1));

    // An id that no displayed row carries changes neither the stored selection nor the table.
    view().writeSelection(987654);
    EXPECT_EQ(view().resultSelection(), chosen);
    EXPECT_EQ(view().resultsView()->selectedResultID(), rows.at(1).id);

    view().writeSelection(std::nullopt);
    EXPECT_EQ(view().resultSelection(), ResultSelectionState());
    EXPECT_FALSE(view().selectedResult());
    // With nothing selected the command bar's Open button is disabled.
    EXPECT_FALSE(view().commandBar()->openButton()->isEnabled());
}

// Pages hold 200 rows: 450 files arrive as 200, then 400, then 450.
TEST_F(ContentViewTest, TheEndOfTheListAsksForTheNextPageOncePerPage)
{
    showLeases(450);
    ASSERT_EQ(search().results().size(), 200);
    ASSERT_EQ(search().totalResultCount(), 450);

    // The trigger count records the row count at which a load was asked; the repeated call below,
    // made while still at 200 rows and loading, must not ask again.
    view().triggerAutomaticLoadMoreIfNeeded();
    EXPECT_EQ(view().lastAutomaticLoadTriggerCount(), 200);
    EXPECT_TRUE(search().isLoadingMore());
    // Reaching the end again before the rows arrive asks nothing more.
    view().triggerAutomaticLoadMoreIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return !search().isLoadingMore(); }));
    EXPECT_EQ(search().results().size(), 400);
    EXPECT_EQ(view().displayedResults().rows.size(), 400);

    // At 400 rows a new trigger is allowed and brings the remaining 50.
    view().triggerAutomaticLoadMoreIfNeeded();
    EXPECT_EQ(view().lastAutomaticLoadTriggerCount(), 400);
    ASSERT_TRUE(waitUntil([&] { return !search().isLoadingMore(); }));
    EXPECT_EQ(search().results().size(), 450);

    // A change of the narrowing starts the count again.
    view().setResultNameFilter(QStringLiteral("lease"));
    // The count returns to 0, so the next end of the list may ask again.
    EXPECT_EQ(view().lastAutomaticLoadTriggerCount(), 0);
}

TEST_F(ContentViewTest, TheTablesSortReachesTheSearchModel)
{
    showLeases(3);
    // Every column order and relevance are tried, each passed to the search model and the table
    // alike.
    const std::vector<ResultSortOrder> orders {ResultSortOrder::size(false), ResultSortOrder::name(true),
                                               ResultSortOrder::date(false), ResultSortOrder::type(true),
                                               ResultSortOrder::relevance()};
    for (const ResultSortOrder &order : orders) {
        view().setTableSortOrder(order);
        EXPECT_EQ(search().tableSort(), order);
        EXPECT_EQ(view().resultsView()->tableSortOrder(), order);
        // Each order's search settles before the next is set, so results of one order are never
        // read under another.
        ASSERT_TRUE(settled());
    }
    // A click on the Size header is the table's own way to say the same.
    view().setTableSortOrder(ResultSortOrder::relevance());
    emit view().resultsView()->tableSortOrderChanged(ResultSortOrder::size(false));
    EXPECT_EQ(search().tableSort(), ResultSortOrder::size(false));
    ASSERT_TRUE(settled());
    const QList<SearchResult> rows = view().displayedResults().rows;
    ASSERT_EQ(rows.size(), 3);
    // Size descending puts the largest file first, so the first row's size exceeds the last one's.
    EXPECT_GT(rows.first().size, rows.last().size);
}

TEST_F(ContentViewTest, TheSidebarsSliceNarrowsTheShownRowsAtOnce)
{
    showLeases(3);
    ASSERT_EQ(view().displayedResults().rows.size(), 3);
    QSignalSpy searches(&search(), &SearchViewModel::resultsChanged);
    view().setSidebarFilter(SidebarFilter(SidebarFilter::Kind::email));
    // Before the narrowed search answers, the text files are already gone from the table.
    EXPECT_TRUE(view().displayedResults().rows.isEmpty());
    EXPECT_EQ(view().resultsView()->displayedResults().size(), 0);
    // The panel title follows the slice, and export is disabled while no rows are shown.
    EXPECT_EQ(view().commandBar()->panelTitle(), SidebarFilter(SidebarFilter::Kind::email).panelTitle());
    EXPECT_FALSE(view().commandBar()->exportAction()->isEnabled());
    // The narrowed search is still allowed to finish before the test ends.
    ASSERT_TRUE(settled());
}

TEST_F(ContentViewTest, ASelectionThatGoesTakesItsMatchCountWithIt)
{
    showLeases(2);
    // The preview must first find at least one match, so the zero counts below show a reset and
    // not a preview that never loaded.
    ASSERT_TRUE(waitUntil([&] { return view().previewPane().matchCount() >= 1; }));
    // A narrowing that leaves no row takes the selection away.
    view().setSidebarFilter(SidebarFilter(SidebarFilter::Kind::email));
    ASSERT_TRUE(settled());
    // With no row left the preview shows its empty state and both match counters return to 0.
    EXPECT_TRUE(view().previewView()->showsEmptyState());
    EXPECT_EQ(view().previewPane().matchCount(), 0);
    EXPECT_EQ(view().previewPane().currentMatch(), 0);
}

TEST_F(ContentViewTest, IdenticalCopiesFoldAndTheSelectionFollowsItsGroup)
{
    // All three documents get the same fourth argument, which makes them identical copies;
    // duplicateMatches must then report three.
    addDocuments(3, QStringLiteral("lease"), QStringLiteral("Copies"), QString(64, u'a'));
    ASSERT_TRUE(searchFor(QStringLiteral("lease")));
    ASSERT_TRUE(waitUntil([&] { return search().duplicateMatches().size() == 3; }));
    // With grouping off all three copies appear as separate rows.
    search().setGroupIdenticalCopies(false);
    view();
    ASSERT_EQ(view().displayedResults().rows.size(), 3);
    // The third row is one that grouping will hide behind the group's shown row.
    const SearchResult hidden = view().displayedResults().rows.at(2);
    view().selectResult(hidden);

    // Turning grouping on folds the three rows into one while remembering the three behind it; the
    // selection moves to the shown row as the person's choice.
    search().setGroupIdenticalCopies(true);
    ASSERT_EQ(view().displayedResults().rows.size(), 1);
    EXPECT_EQ(view().displayedResults().ungroupedResultCount, 3);
    const SearchResult shown = view().displayedResults().rows.first();
    EXPECT_EQ(view().resultSelection(), (ResultSelectionState {shown.id, shown.path, std::nullopt}));
}

TEST_F(ContentViewTest, QuickPreviewOpensAndClosesOnTheSelectedFile)
{
    showLeases(1);
    QSignalSpy opened(&view(), &ContentView::quickPreviewRequested);
    QSignalSpy closed(&view(), &ContentView::quickPreviewCloseRequested);
    const SearchResult row = view().displayedResults().rows.first();

    // The first toggle requests a preview of the selected path and records it; the second requests
    // closing and clears the recorded path.
    view().toggleQuickPreview();
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.first().at(0).toString(), row.path);
    EXPECT_EQ(view().quickLookPath(), row.path);
    view().toggleQuickPreview();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(view().quickLookPath());

    // The window closed by itself: the next command opens it again.
    view().toggleQuickPreview();
    // Telling the view the preview window closed by itself makes the next toggle open again,
    // bringing the open count to 3.
    view().quickPreviewClosed();
    view().toggleQuickPreview();
    EXPECT_EQ(opened.count(), 3);

    view().quickPreviewClosed();
    // With no selection a toggle requests nothing, so the count stays 3.
    view().writeSelection(std::nullopt);
    view().toggleQuickPreview();
    EXPECT_EQ(opened.count(), 3);
}

TEST_F(ContentViewTest, TheAppearanceButtonStoresLightOrDark)
{
    view();
    struct Case {
        std::optional<QString> stored;
        QString after;
        QString logged;
    };
    // The button switches only between light and dark: a stored "light" becomes dark, and anything
    // else, including system, an unknown word or no value, becomes light.
    const std::vector<Case> cases {
        {QStringLiteral("light"), QStringLiteral("dark"), QStringLiteral("Appearance changed to Dark")},
        {QStringLiteral("dark"), QStringLiteral("light"), QStringLiteral("Appearance changed to Light")},
        {QStringLiteral("system"), QStringLiteral("light"), QStringLiteral("Appearance changed to Light")},
        {QStringLiteral("sepia"), QStringLiteral("light"), QStringLiteral("Appearance changed to Light")},
        {std::nullopt, QStringLiteral("light"), QStringLiteral("Appearance changed to Light")},
    };
    for (const Case &test : cases) {
        // The preference is written directly before each click, so every case starts from its own
        // stored value.
        if (test.stored)
            m_preferences.setString(QStringLiteral("veltora.appearance"), *test.stored);
        else
            m_preferences.removeValue(QStringLiteral("veltora.appearance"));
        view().commandBar()->appearanceButton()->click();
        EXPECT_EQ(m_preferences.stringValue(QStringLiteral("veltora.appearance")), test.after);
        EXPECT_EQ(logged(DebugLogLevel::info).last(), test.logged);
        // The command bar's own appearance follows what was stored.
        EXPECT_EQ(view().commandBar()->appearance(),
                  test.after == QStringLiteral("light") ? AppAppearance::light : AppAppearance::dark);
    }
}

TEST_F(ContentViewTest, TheSidebarAndTheConsoleFollowTheirSettings)
{
    showLeases(1);
    EXPECT_TRUE(view().sidebar()->isVisible());
    EXPECT_FALSE(view().debugConsoleView()->isVisible());

    // Hiding the sidebar stores false, leaves the results and preview visible, relabels the button
    // for screen readers and logs the change.
    view().commandBar()->sidebarButton()->click();
    EXPECT_EQ(m_preferences.boolValue(QStringLiteral("veltora.sidebarVisible")), false);
    EXPECT_FALSE(view().sidebar()->isVisible());
    EXPECT_TRUE(view().resultsView()->isVisible());
    EXPECT_TRUE(view().previewView()->isVisible());
    EXPECT_EQ(view().commandBar()->sidebarButton()->accessibleName(), QStringLiteral("Show sidebar"));
    EXPECT_EQ(logged(DebugLogLevel::info).last(), QStringLiteral("Sidebar hidden"));

    // Turned on elsewhere (the status strip, the settings), the console splits the area.
    m_preferences.setBool(QStringLiteral("veltora.debugConsoleVisible"), true);
    // The view reacts to the preference change alone, without any call on the view.
    EXPECT_TRUE(view().debugConsoleView()->isVisible());
    m_preferences.setBool(QStringLiteral("veltora.debugConsoleVisible"), false);
    EXPECT_FALSE(view().debugConsoleView()->isVisible());
}

TEST_F(ContentViewTest, EachOpeningOfTheFailedFilesBuildsAFreshModel)
{
    view().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view()));
    // The weak pointer remembers the earlier model without keeping it alive; on the first pass it
    // is empty, so the comparison only requires a model.
    std::weak_ptr<FailedFilesViewModel> first;
    for (int opening = 0; opening < 2; ++opening) {
        view().showFailedFiles();
        const std::shared_ptr<FailedFilesViewModel> model = view().failedFilesViewModel();
        ASSERT_TRUE(model);
        EXPECT_NE(model.get(), first.lock().get());
        first = model;
        auto *sheet = view().findChild<FailedFilesView *>(QStringLiteral("failedFilesSheet"));
        ASSERT_NE(sheet, nullptr);
        EXPECT_GE(sheet->minimumWidth(), 580);
        // Rejecting the sheet makes the view drop its model, which the wait below checks.
        sheet->reject();
        ASSERT_TRUE(waitUntil([&] { return !view().failedFilesViewModel(); }));
        // Running pending deferred deletions removes the closed sheet, so the next pass finds only
        // a newly built one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(waitUntil([&] { return !view().findChild<FailedFilesView *>(QStringLiteral("failedFilesSheet")); }));
    }
}

TEST_F(ContentViewTest, ExportingWritesTheShownRowsAndSaysSo)
{
    showLeases(1);
    const QString destination = m_folder.filePath(QStringLiteral("marovi-results.csv"));
    view().exportResults(destination);
    QFile file(destination);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Splitting on newlines gives the header, one data row and an empty piece after the final
    // newline: three pieces for one result.
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.at(0), QByteArray("Name,Type,Size,Date Modified,Path"));
    // The file name is quoted and the type is not.
    EXPECT_TRUE(lines.at(1).startsWith("\"lease 0000.txt\",TXT,"));
    EXPECT_TRUE(lines.at(2).isEmpty());
    EXPECT_TRUE(toastShows(QStringLiteral("Exported 1 results")));
    EXPECT_EQ(logged(DebugLogLevel::success).last(), QStringLiteral("Exported 1 results to marovi-results.csv"));

    // A destination that cannot be written: an error line, no toast.
    m_wakes.fireAll();
    // Writing a file inside "taken.csv" makes that name a folder, which cannot be opened as the
    // CSV file.
    m_folder.write(QStringLiteral("taken.csv/inside"), "x");
    view().exportResults(m_folder.filePath(QStringLiteral("taken.csv")));
    EXPECT_FALSE(view().toast().isVisible());
    EXPECT_TRUE(logged(DebugLogLevel::error).last().startsWith(QStringLiteral("CSV export failed: ")));
}

TEST_F(ContentViewTest, TheToastFloatsOverTheBottomAndHidesTwoSecondsAfterTheLastMessage)
{
    showLeases(2);
    view().openResultAtDisplayedRow(0);
    ToastView *toast = view().toastView();
    EXPECT_TRUE(toast->isVisible());
    // It rises in from the bottom edge to rest above it, centred.
    ASSERT_TRUE(waitUntil([&] { return toast->geometry().bottom() < view().height() - ToastView::bottomMargin + 8; }));
    EXPECT_EQ(toast->geometry().center().x(), view().rect().center().x());
    // A second message replaces the first while the toast stays visible, and the two-second delay
    // counts from this message.
    view().openResultAtDisplayedRow(1);
    EXPECT_EQ(view().toast().message(), QStringLiteral("Opened ") + view().displayedResults().rows.at(1).fileName);
    EXPECT_TRUE(toast->isVisible());
    // Firing the two-second wake hides the toast in the model at once; the widget is waited for,
    // since it may need further turns of the event loop.
    ASSERT_TRUE(m_wakes.fire(2.0));
    EXPECT_FALSE(view().toast().isVisible());
    EXPECT_TRUE(waitUntil([&] { return !toast->isVisible(); }));
}

TEST_F(ContentViewTest, AddingAFolderGoesThroughTheChooserAndTheCoordinator)
{
    view().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view()));
    const QString folder = m_folder.filePath(QStringLiteral("Cases"));
    m_folder.write(QStringLiteral("Cases/brief.txt"), "brief");

    // Cancelled first, then chosen.
    for (const bool choose : {false, true}) {
        // The task stays pending while the folder dialog is open and completes once it is accepted
        // or rejected.
        QCoro::Task<void> adding = view().addFolder();
        QFileDialog *dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            dialog = view().findChild<QFileDialog *>(QLatin1String(FolderChooser::dialogName));
            return dialog != nullptr;
        }));
        EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("Index Folder"));
        if (choose) {
            dialog->selectFile(folder);
            // Casting to QDialog calls the public accept, which still reaches the file dialog's
            // own accept through virtual dispatch.
            static_cast<QDialog *>(dialog)->accept();
        } else {
            dialog->reject();
        }
        ASSERT_TRUE(waitUntil([&] { return adding.isReady(); }));
    }
    // Cancelling logs a warning, and choosing logs the folder as a success before the coordinator
    // adds it as a root.
    EXPECT_TRUE(logged(DebugLogLevel::warning).contains(QStringLiteral("Folder picker cancelled")));
    EXPECT_TRUE(logged(DebugLogLevel::success).contains(QStringLiteral("Selected folder: ") + folder));
    ASSERT_TRUE(waitUntil([&] { return !model().coordinator().roots().isEmpty(); }));
    EXPECT_EQ(model().coordinator().roots().first().path, folder);
    // Once a root exists the welcome screen is gone.
    EXPECT_FALSE(view().isShowingWelcome());
}

TEST_F(ContentViewTest, IndexingTheWholeComputerAsksFirst)
{
    view().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view()));
    QCoro::Task<void> asking = view().indexEntireComputer();
    QMessageBox *box = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        box = view().findChild<QMessageBox *>(QStringLiteral("confirmation"));
        return box != nullptr;
    }));
    // The confirmation text and the action button's label are fixed strings that the test checks
    // word for word.
    EXPECT_EQ(box->text(), QStringLiteral("Index this computer?"));
    EXPECT_EQ(box->informativeText(),
              QStringLiteral("Marovi will index supported documents on this computer outside system folders. This "
                             "can take time. You can select individual folders instead."));
    auto *action = box->findChild<QAbstractButton *>(QLatin1String(ActionConfirmation::actionButtonName));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("Continue"));
    // Escape dismisses the box without the action, so the task ends and no root is added.
    QTest::keyClick(box, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return asking.isReady(); }));
    // Queued events run before checking that the roots stay empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(model().coordinator().roots().isEmpty());
}

TEST_F(ContentViewTest, AThemeChangeRepaintsEveryWindow)
{
    view().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view()));
    // Counts paints of a separate top-level window that the view knows nothing about.
    class PaintCounter final : public QWidget {
    public:
        int paints = 0;

    protected:
        void paintEvent(QPaintEvent *) override { ++paints; }
    };
    PaintCounter other;
    other.resize(200, 100);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    // A first paint gives a baseline, so a later rise can only come from the theme change.
    ASSERT_TRUE(waitUntil([&] { return other.paints > 0; }));
    const int before = other.paints;
    // Only the theme preference changes; the other window must still repaint.
    m_preferences.setString(QStringLiteral("veltora.theme"), QStringLiteral("ember"));
    EXPECT_TRUE(waitUntil([&] { return other.paints > before; }));
}

TEST_F(ContentViewTest, TheWindowCommandsReachTheirTargets)
{
    showLeases(1);
    // Each mode reaches the search model at once, and its search settles before the next mode is
    // set.
    view().setSearchMode(SearchMode::ai);
    EXPECT_EQ(search().mode(), SearchMode::ai);
    ASSERT_TRUE(settled());
    view().setSearchMode(SearchMode::boolean);
    EXPECT_EQ(search().mode(), SearchMode::boolean);
    ASSERT_TRUE(settled());

    // Clearing first shows that focusing the find field fills it from the search's preview query.
    view().previewPane().clearFindQuery();
    view().focusPreviewFind();
    EXPECT_EQ(view().previewPane().findQuery(), search().previewSearchQuery());

    QSignalSpy help(&view(), &ContentView::helpRequested);
    QSignalSpy settings(&view(), &ContentView::settingsRequested);
    view().commandBar()->helpButton()->click();
    view().commandBar()->settingsButton()->click();
    EXPECT_EQ(help.count(), 1);
    EXPECT_EQ(settings.count(), 1);
    // The help button logs an info line; the settings click after it logs nothing at info level.
    EXPECT_EQ(logged(DebugLogLevel::info).last(), QStringLiteral("Help guide opened"));
}

TEST_F(ContentViewTest, TheSameFileFoundAgainKeepsItsPreviewAndReadsItsPageAfterAPause)
{
    // Words far apart, so that each search's snippet shows another passage.
    QString filler;
    // Eighty filler words put "harbour" far from the start, so the snippets for "lease" and
    // "harbour" show different passages.
    for (int word = 0; word < 80; ++word)
        filler += QStringLiteral("clause%1 ").arg(word);
    addDocuments(2, QStringLiteral("lease"), QStringLiteral("Long"), std::nullopt, QStringLiteral("TXT"),
                 filler + QStringLiteral("harbour"));
    ASSERT_TRUE(searchFor(QStringLiteral("lease")));
    view().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view()));
    const SearchResult chosen = view().displayedResults().rows.at(1);
    view().selectResult(chosen);
    ASSERT_TRUE(waitUntil([&] {
        return !view().previewPane().isLoading() && view().previewPane().previewText().contains(QStringLiteral("lease"));
    }));
    // Counts the half-second wakes requested so far; the second search must request another.
    const qsizetype pauses = m_wakes.requested().count(0.5);
    ASSERT_GE(pauses, 1);

    // The second search must not start a new preview load for the same file, so this spy must stay
    // at zero.
    QSignalSpy loads(&view().previewPane(), &PreviewPaneModel::isLoadingChanged);
    // Another search finds the same file with another snippet.
    ASSERT_TRUE(searchFor(QStringLiteral("harbour")));
    ASSERT_TRUE(settled());
    ASSERT_TRUE(view().selectedResult());
    EXPECT_EQ(view().selectedResult()->path, chosen.path);
    EXPECT_NE(view().selectedResult()->snippet, chosen.snippet);
    EXPECT_EQ(loads.count(), 0);
    EXPECT_GT(m_wakes.requested().count(0.5), pauses);
    // Firing the half-second pause reads the page for the same path.
    ASSERT_TRUE(m_wakes.fire(0.5));
    EXPECT_EQ(view().previewView()->result()->path, chosen.path);
}

TEST_F(ContentViewTest, ARefreshNobodyAskedForKeepsTheChoiceAndANewOrderMovesTheSystemsChoice)
{
    showLeases(3);
    const QList<SearchResult> rows = view().displayedResults().rows;
    // The system chose the top row; a new order the person asked for moves it to the new top.
    view().setTableSortOrder(ResultSortOrder::name(false));
    // Waits until results were committed for the sort change, not for an earlier search.
    ASSERT_TRUE(waitUntil([&] { return search().lastResultsCommitReason() == QStringLiteral("sort-changed"); }));
    ASSERT_TRUE(settled());
    const SearchResult top = view().displayedResults().rows.first();
    // The third field equal to the id marks a choice the system made; it moved to the new top row.
    EXPECT_EQ(view().resultSelection(), (ResultSelectionState {top.id, top.path, top.id}));

    // The person's choice disappears in a refresh after indexing: it stays chosen.
    const SearchResult chosen = view().displayedResults().rows.at(1);
    view().selectResult(chosen);
    // Deleting the chosen file from the store and scheduling a search with the index-scan reason
    // produces a refresh the person did not ask for.
    model().store()->apply({IndexPersistenceOperation::deletePath(chosen.path)});
    search().scheduleSearch(QStringLiteral("index-scan-complete"));
    ASSERT_TRUE(waitUntil([&] { return search().results().size() == 2; }));
    ASSERT_TRUE(settled());
    // The person's choice is kept even though its row is gone, so selectedResult is empty.
    EXPECT_EQ(view().resultSelection(), (ResultSelectionState {chosen.id, chosen.path, std::nullopt}));
    EXPECT_FALSE(view().selectedResult());
}

TEST_F(ContentViewTest, CopyingFileInfoPutsTheFactsOnTheClipboardAndSaysSo)
{
    showLeases(1);
    const SearchResult row = view().displayedResults().rows.first();
    // Presetting the clipboard keeps old text from passing the checks below.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    view().copyFileInfoToPasteboard(row);
    ASSERT_TRUE(waitUntil([&] { return view().toast().isVisible(); }));
    EXPECT_EQ(view().toast().message(), QStringLiteral("Copied file info"));
    const QString copied = QGuiApplication::clipboard()->text();
    // The copied text starts with the name line and ends with the path line.
    EXPECT_TRUE(copied.startsWith(QStringLiteral("Name: ") + row.fileName + u'\n')) << copied.toStdString();
    EXPECT_TRUE(copied.endsWith(QStringLiteral("Path: ") + row.path)) << copied.toStdString();
}

TEST_F(ContentViewTest, TheExportMenuAsksWhereAndWritesOnlyWhenTold)
{
    showLeases(2);
    const QString destination = m_folder.filePath(QStringLiteral("chosen.csv"));
    for (const bool save : {false, true}) {
        // Counting successes first shows that a cancelled pass logs none and a saved pass logs
        // exactly one.
        const qsizetype successes = logged(DebugLogLevel::success).size();
        view().commandBar()->exportAction()->trigger();
        QFileDialog *dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            dialog = view().findChild<QFileDialog *>(QStringLiteral("exportDialog"));
            // The dialog is found by name and must also be visible before it is driven.
            return dialog != nullptr && dialog->isVisible();
        }));
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Export Search Results"));
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        if (save) {
            dialog->selectFile(destination);
            static_cast<QDialog *>(dialog)->accept();
            ASSERT_TRUE(waitUntil([&] { return QFile::exists(destination); }));
            EXPECT_TRUE(toastShows(QStringLiteral("Exported 2 results")));
            EXPECT_EQ(logged(DebugLogLevel::success).size(), successes + 1);
        } else {
            dialog->reject();
            // After rejection the dialog is gone, and no file, toast or success line appears.
            ASSERT_TRUE(waitUntil([&] { return !view().findChild<QFileDialog *>(QStringLiteral("exportDialog")); }));
            EXPECT_FALSE(QFile::exists(destination));
            EXPECT_FALSE(view().toast().isVisible());
            EXPECT_EQ(logged(DebugLogLevel::success).size(), successes);
        }
    }
}

}
