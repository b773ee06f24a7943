/*
 * Tests ResultsTableView, which switches among a no-index page, a searching page, an empty-results
 * page and the table itself. It reports key presses, header sort clicks, column changes and
 * reaching the last row as signals rather than acting on them. Rows come either from documents
 * indexed by the fixture and found with searchFor, or from resultRows, and reach the view through
 * setDisplayedResults together with an ungrouped count. The paging tests wire AutomaticLoadMore to
 * the view's reachedEnd signal or call it directly, then watch the search view model's loading
 * state and counts. The column tests cover width limits, Name narrowing before the table scrolls
 * sideways, and header state saved through columnStateChanged and restored with setColumnState.
 */
#include "App/Search/AutomaticLoadMore.h"
#include "App/Views/Results/DesktopEmptyStateView.h"
#include "App/Views/Results/ResultsHeaderView.h"
#include "App/Views/Results/ResultsTableView.h"
#include "Model/SQLiteError.h"
#include "ResultsFixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <algorithm>

namespace {

// Unlike the header tests, the view here is neither shown nor given indexed roots when created;
// each test calls showView() and setHasIndexedRoots() when it needs them.
class ResultsTableViewTest : public ResultsFixture {
protected:
    // Built on first use at 1000 by 700 and left hidden, so the column-state tests can use it
    // without a window.
    ResultsTableView &view()
    {
        if (!m_view) {
            m_view = std::make_unique<ResultsTableView>(&search(), &m_console, nullptr, &m_fileActions);
            m_view->resize(1000, 700);
        }
        return *m_view;
    }

    // Shows the view and waits until it is exposed; pages, keys and clicks are only tested after
    // this.
    void showView()
    {
        view().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view()));
    }

    // Walks the header in visual order and maps each position to its logical column, so the list
    // follows what is on screen even if sections were moved. Hidden sections are skipped, and each
    // shown column is named by its spec identifier.
    QStringList shownColumns()
    {
        QStringList shown;
        const QHeaderView *header = view().table()->horizontalHeader();
        for (int visual = 0; visual < header->count(); ++visual) {
            const int logical = header->logicalIndex(visual);
            if (!header->isSectionHidden(logical))
                shown.append(ResultsTableColumns::spec(ResultsColumn(logical)).identifier);
        }
        return shown;
    }

    std::unique_ptr<ResultsTableView> m_view;
};

// The rules are tried in order. A non-empty parse error is shown verbatim, while an empty one is
// passed over as if absent. Any narrowing comes next, whatever the query or mode. An empty query
// then gives the scan text even in AI mode. Any other query, even three spaces, gets its mode's
// text.
TEST(ResultsTableEmptySubtitle, TheFirstRuleThatAppliesGivesTheSubtitle)
{
    struct Case {
        const char *name;
        std::optional<QString> parseError;
        bool narrowing;
        QString query;
        SearchMode mode;
        QString subtitle;
    };
    const QString narrowed = QStringLiteral("Adjust or clear the Name, Type, and Date filters to widen the full result set.");
    const QString emptyQuery = QStringLiteral("Try a different sidebar filter or wait for the current scan to finish.");
    const QString ai = QStringLiteral("Try a more specific plain-language request or switch back to Boolean mode.");
    const QString boolean = QStringLiteral("Adjust the boolean query or sidebar filter.");
    const std::vector<Case> cases {
        {"a query error, as it stands", QStringLiteral("Unbalanced (quote"), true, QStringLiteral("x"),
         SearchMode::boolean, QStringLiteral("Unbalanced (quote")},
        {"an empty error falls through", QStringLiteral(""), true, QStringLiteral("x"), SearchMode::boolean, narrowed},
        {"narrowing before the query", std::nullopt, true, QString(), SearchMode::ai, narrowed},
        {"no query", std::nullopt, false, QString(), SearchMode::boolean, emptyQuery},
        {"no query in AI mode", std::nullopt, false, QString(), SearchMode::ai, emptyQuery},
        {"spaces are a query, AI", std::nullopt, false, QStringLiteral("   "), SearchMode::ai, ai},
        {"spaces are a query, Boolean", std::nullopt, false, QStringLiteral("   "), SearchMode::boolean, boolean},
        {"a Boolean query", std::nullopt, false, QStringLiteral("lease"), SearchMode::boolean, boolean},
    };
    for (const Case &test : cases)
        EXPECT_EQ(ResultsTableView::emptyResultsSubtitle(test.parseError, test.narrowing, test.query, test.mode),
                  test.subtitle)
            << test.name;
}

// No indexed roots wins over everything, including rows and a running search. With roots, a
// running search keeps rows that are already shown and only takes over the page when there are
// none. Zero rows with no search give the no-results page. In each case the header's visibility
// follows the roots, and the page named for the case must be the visible one.
TEST_F(ResultsTableViewTest, ContentFollowsTheIndexedRootsTheRowsAndTheSearch)
{
    using Content = ResultsTableView::Content;
    struct Case {
        const char *name;
        bool hasRoots;
        int rows;
        bool searching;
        Content content;
        const char *shownPage;
    };
    const std::vector<Case> cases {
        {"nothing indexed, even while searching", false, 0, true, Content::noIndex, "noIndexState"},
        {"nothing indexed, with rows", false, 3, false, Content::noIndex, "noIndexState"},
        {"searching with nothing to show", true, 0, true, Content::searching, "searchingState"},
        {"searching keeps the rows", true, 3, true, Content::table, "resultsTable"},
        {"an empty result", true, 0, false, Content::noResults, "noResultsState"},
        {"rows", true, 3, false, Content::table, "resultsTable"},
    };
    // Three indexed documents give the searches below something to run on, and showing the view
    // makes page visibility meaningful.
    addDocuments(3, QStringLiteral("lease"));
    showView();
    for (const Case &test : cases) {
        // In searching cases the hold lasts from before the query change until it is reset below,
        // so the content is checked only after isSearching() became true; settled() then runs
        // after the hold is gone.
        std::optional<UserInitiatedPoolHold> hold;
        if (test.searching) {
            hold.emplace();
            // Appending "x" makes each searching case's query differ from the last, so each one
            // starts a new search.
            search().setQuery(search().query() + QStringLiteral("x"));
            ASSERT_TRUE(waitUntil([&] { return search().isSearching(); })) << test.name;
        }
        view().setHasIndexedRoots(test.hasRoots);
        // The ungrouped count equals the rows passed, so nothing here counts as grouped.
        view().setDisplayedResults(resultRows(test.rows), test.rows);
        EXPECT_EQ(view().content(), test.content) << test.name;
        EXPECT_EQ(view().header()->isVisible(), test.hasRoots) << test.name;
        const QWidget *page = view().findChild<QWidget *>(QString::fromLatin1(test.shownPage));
        ASSERT_NE(page, nullptr) << test.name;
        EXPECT_TRUE(page->isVisible()) << test.name;
        if (test.content == Content::noIndex) {
            // The static_cast relies on the noIndexState page being a DesktopEmptyStateView.
            const auto *empty = static_cast<const DesktopEmptyStateView *>(page);
            EXPECT_EQ(empty->title(), QStringLiteral("No index configured yet")) << test.name;
            EXPECT_EQ(empty->subtitle(), QStringLiteral("Use Add Folder to choose the files you want to search."))
                << test.name;
        }
        hold.reset();
        ASSERT_TRUE(settled()) << test.name;
    }
}

// The no-results subtitle is updated as the narrowing changes, without new rows being set. A date
// filter switches it to the narrowing text. A name of only spaces, with the date back at anyTime,
// is not narrowing, so the empty-query text returns.
TEST_F(ResultsTableViewTest, AnEmptyResultNamesTheNarrowingThatHidesTheRows)
{
    view().setHasIndexedRoots(true);
    view().setDisplayedResults({}, 0);
    const auto *empty = view().findChild<DesktopEmptyStateView *>(QStringLiteral("noResultsState"));
    EXPECT_EQ(empty->title(), QStringLiteral("No results for this view"));
    EXPECT_EQ(empty->subtitle(), QStringLiteral("Try a different sidebar filter or wait for the current scan to finish."));
    view().setResultDateFilter(ResultDateFilter::last7Days);
    EXPECT_EQ(empty->subtitle(),
              QStringLiteral("Adjust or clear the Name, Type, and Date filters to widen the full result set."));
    view().setResultDateFilter(ResultDateFilter::anyTime);
    view().setResultNameFilter(QStringLiteral("   "));
    EXPECT_EQ(empty->subtitle(), QStringLiteral("Try a different sidebar filter or wait for the current scan to finish."));
}

// Five rows are shown, with IDs one more than the row index. Space asks for a preview and Return
// for opening, and both do nothing without a selection. Down on or onto the last row (index 4)
// reports reaching the end once. Down elsewhere only moves the selection. Page Down from the top
// lands on the last row and also reaches the end.
TEST_F(ResultsTableViewTest, KeysActOnTheSelectedRow)
{
    struct Case {
        const char *name;
        Qt::Key key;
        // The selected row, or -1 for none.
        int selected;
        int quickLooks;
        int opened;
        int reachedEnd;
        // The selected row afterwards: the table's own handling of the key, when it had it.
        int selectedAfter;
    };
    const std::vector<Case> cases {
        {"Space previews the selection", Qt::Key_Space, 1, 1, 0, 0, 1},
        {"Space without a selection", Qt::Key_Space, -1, 0, 0, 0, -1},
        {"Return opens the selection", Qt::Key_Return, 2, 0, 1, 0, 2},
        {"Return without a selection", Qt::Key_Return, -1, 0, 0, 0, -1},
        {"Down on the last row reaches the end", Qt::Key_Down, 4, 0, 0, 1, 4},
        {"Down onto the last row reaches the end", Qt::Key_Down, 3, 0, 0, 1, 4},
        {"Down elsewhere", Qt::Key_Down, 1, 0, 0, 0, 2},
        {"Page Down moves onto the last row", Qt::Key_PageDown, 0, 0, 0, 1, 4},
    };
    showView();
    view().setHasIndexedRoots(true);
    view().setDisplayedResults(resultRows(5), 5);
    // Five rows leave the end in view, which asks for more once; the keys are what counts here.
    QCoreApplication::processEvents();
    for (const Case &test : cases) {
        // Row index n maps to result ID n+1; -1 clears the selection.
        view().setSelectedResultID(test.selected >= 0 ? std::optional<qint64>(test.selected + 1) : std::nullopt);
        view().table()->setFocus();
        // The spies are made per case, after the earlier processEvents() has drained the one
        // reachedEnd that five short rows cause, so they count only this key's effect.
        QSignalSpy quickLooks(&view(), &ResultsTableView::quickLookRequested);
        QSignalSpy opened(&view(), &ResultsTableView::openResultRequested);
        QSignalSpy reachedEnd(&view(), &ResultsTableView::reachedEnd);
        QTest::keyClick(view().table(), test.key);
        // Two rounds of events are let through before counting, so signals the key causes through
        // posted events are included.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(quickLooks.size(), test.quickLooks) << test.name;
        EXPECT_EQ(opened.size(), test.opened) << test.name;
        if (test.opened > 0) {
            // The open request carries the SearchResult itself; its ID must be the selected row's.
            EXPECT_EQ(opened.first().first().value<SearchResult>().id, test.selected + 1) << test.name;
        }
        EXPECT_EQ(reachedEnd.size(), test.reachedEnd) << test.name;
        EXPECT_EQ(view().selectedResultID(),
                  test.selectedAfter >= 0 ? std::optional<qint64>(test.selectedAfter + 1) : std::nullopt)
            << test.name;
    }
}

// reachedEnd fires on each Down press at the last row, three presses giving three signals, rather
// than only the first time. The selection stays on ID 3.
TEST_F(ResultsTableViewTest, DownOnTheLastRowReachesTheEndAtEveryPress)
{
    showView();
    view().setHasIndexedRoots(true);
    view().setDisplayedResults(resultRows(3), 3);
    QCoreApplication::processEvents();
    view().setSelectedResultID(3);
    view().table()->setFocus();
    QSignalSpy reachedEnd(&view(), &ResultsTableView::reachedEnd);
    for (int press = 0; press < 3; ++press)
        QTest::keyClick(view().table(), Qt::Key_Down);
    QCoreApplication::processEvents();
    EXPECT_EQ(reachedEnd.size(), 3);
    EXPECT_EQ(view().selectedResultID(), std::optional<qint64>(3));
}

// A first view shows name, type and date. Name cannot be hidden through setColumnShown. Showing
// size emits the column state as a QByteArray, and a fresh view restored from it shows size but
// not author.
TEST_F(ResultsTableViewTest, FirstUseShowsNameTypeAndDateAndNameCannotBeHidden)
{
    EXPECT_EQ(shownColumns(), (QStringList {QStringLiteral("name"), QStringLiteral("type"), QStringLiteral("date")}));
    view().setColumnShown(ResultsColumn::name, false);
    EXPECT_TRUE(view().isColumnShown(ResultsColumn::name));

    QSignalSpy saved(&view(), &ResultsTableView::columnStateChanged);
    view().setColumnShown(ResultsColumn::size, true);
    ASSERT_FALSE(saved.isEmpty());
    const QByteArray state = saved.last().first().toByteArray();

    // The restored views are never shown; only their header state is checked.
    ResultsTableView restored(&search(), &m_console, nullptr, &m_fileActions);
    restored.setColumnState(state);
    EXPECT_TRUE(restored.isColumnShown(ResultsColumn::size));
    EXPECT_FALSE(restored.isColumnShown(ResultsColumn::author));

    // A saved state that hides the name (written by hand) still shows it.
    QHeaderView *header = restored.table()->horizontalHeader();
    // The header is edited directly by logical index, bypassing setColumnShown, to produce a state
    // that hides Name; setColumnState must still show Name after loading it.
    header->setSectionHidden(int(ResultsColumn::name), true);
    const QByteArray withoutName = header->saveState();
    ResultsTableView again(&search(), &m_console, nullptr, &m_fileActions);
    again.setColumnState(withoutName);
    EXPECT_TRUE(again.isColumnShown(ResultsColumn::name));
}

// Each case drags a column to a width and expects the kept width. Name dragged to 120 stays at
// 300, while 900 is kept. Type is held between 52 and 76. Size stops at 90, and author is held at
// 120 when dragged to 60.
TEST_F(ResultsTableViewTest, ColumnWidthsStayWithinTheirLimits)
{
    struct Case {
        ResultsColumn column;
        int dragged;
        int kept;
    };
    const std::vector<Case> cases {
        {ResultsColumn::name, 120, 300}, {ResultsColumn::name, 900, 900}, {ResultsColumn::type, 200, 76},
        {ResultsColumn::type, 20, 52},   {ResultsColumn::size, 300, 90},  {ResultsColumn::author, 60, 120},
    };
    showView();
    // Date, the last column, stretches over the room the others leave.
    view().setColumnShown(ResultsColumn::size, true);
    view().setColumnShown(ResultsColumn::author, true);
    QHeaderView *header = view().table()->horizontalHeader();
    for (const Case &test : cases) {
        header->resizeSection(int(test.column), test.dragged);
        EXPECT_EQ(header->sectionSize(int(test.column)), test.kept)
            << ResultsTableColumns::spec(test.column).identifier.toStdString() << " " << test.dragged;
    }
}

// Name, Type and Date at their ideal widths need more than the pane gives at the window's
// first size: Name gives way first, down to its minimum, so Date shows whole and nothing
// scrolls sideways; with room again Name comes back to the width it had.
TEST_F(ResultsTableViewTest, ANarrowTableNarrowsNameBeforeItScrollsSideways)
{
    showView();
    view().setHasIndexedRoots(true);
    view().setDisplayedResults(resultRows(5), 5);
    QTableView *table = view().table();
    QHeaderView *header = table->horizontalHeader();
    // The room left for Name assumes Type and Date at their ideal widths.
    const int others = ResultsTableColumns::spec(ResultsColumn::type).idealWidth
                       + ResultsTableColumns::spec(ResultsColumn::date).idealWidth;
    // Name must equal the room clamped between its minimum and the wanted width. The whole header
    // must also fit the viewport, unless the room is smaller than Name, which happens only when
    // Name is held at its minimum. So sideways scrolling is accepted only once Name cannot narrow
    // further.
    const auto fitsAt = [&](int wanted) {
        const int room = table->viewport()->width() - others;
        const int name = header->sectionSize(int(ResultsColumn::name));
        return name == std::clamp(room, ResultsTableColumns::spec(ResultsColumn::name).minimumWidth, wanted)
               && (room < name || header->length() <= table->viewport()->width());
    };
    struct Case {
        int width;
        int wanted;
    };
    const int ideal = ResultsTableColumns::spec(ResultsColumn::name).idealWidth;
    // The widths narrow and then widen: 640, 1000, 560, 400 and 1000 again. The last wide step
    // checks that Name returns to its ideal width after being squeezed.
    for (const Case &test : std::vector<Case> {{640, ideal}, {1000, ideal}, {560, ideal}, {400, ideal}, {1000, ideal}}) {
        view().resize(test.width, 700);
        EXPECT_TRUE(waitUntil([&] { return fitsAt(test.wanted); }))
            << test.width << ": name " << header->sectionSize(int(ResultsColumn::name)) << " in "
            << table->viewport()->width();
    }

    // A width the person chose is the one that comes back.
    header->resizeSection(int(ResultsColumn::name), 340);
    for (const int width : {560, 1000}) {
        view().resize(width, 700);
        EXPECT_TRUE(waitUntil([&] { return fitsAt(340); })) << width;
    }
    EXPECT_EQ(header->sectionSize(int(ResultsColumn::name)), 340);
}

// Saved while a narrow window had Name narrowed to fit, the columns come back after a restart
// with the width Name gave up: a wide window shows it whole again, a narrow one fits it anew.
TEST_F(ResultsTableViewTest, SavedColumnsKeepTheNameWidthTheNarrowWindowTookAway)
{
    const int ideal = ResultsTableColumns::spec(ResultsColumn::name).idealWidth;
    // Reads Name's current section width from a view's header.
    const auto nameWidth = [](const ResultsTableView &view) {
        return view.table()->horizontalHeader()->sectionSize(int(ResultsColumn::name));
    };
    // Name as wide as the room the other columns leave (Date, the last, at its ideal), within
    // its minimum and the wanted width.
    const auto fitsAt = [&](const ResultsTableView &view, int wanted) {
        // Sums the visible non-Name columns as actually sized, except Date. Date is counted at its
        // ideal width because, as the stretching last column, its own size grows with spare room.
        const QHeaderView *header = view.table()->horizontalHeader();
        int others = 0;
        for (int section = 0; section < header->count(); ++section) {
            if (section != int(ResultsColumn::name) && !header->isSectionHidden(section))
                others += section == int(ResultsColumn::date) ? ResultsTableColumns::spec(ResultsColumn::date).idealWidth
                                                              : header->sectionSize(section);
        }
        const int room = view.table()->viewport()->width() - others;
        return nameWidth(view) == std::clamp(room, ResultsTableColumns::spec(ResultsColumn::name).minimumWidth, wanted);
    };
    // A table as a restart makes it: the saved columns first, then its rows and its window.
    const auto showRestored = [&](ResultsTableView &view, const QByteArray &state, int width) {
        // State is applied before rows, size and showing, the order a restart follows, so the
        // restore cannot lean on a layout already made.
        view.setColumnState(state);
        view.setHasIndexedRoots(true);
        view.setDisplayedResults(resultRows(5), 5);
        view.resize(width, 700);
        view.show();
        return QTest::qWaitForWindowExposed(&view);
    };
    struct Case {
        const char *name;
        std::optional<int> chosen;
        int savedAt;
        int restoredAt;
        int wanted;
    };
    const std::vector<Case> cases {
        {"the ideal width, restored wide", std::nullopt, 560, 1200, ideal},
        {"the ideal width, restored narrow", std::nullopt, 560, 680, ideal},
        {"a chosen width, restored wide", 340, 640, 1200, 340},
        {"a chosen width, restored narrow", 340, 640, 680, 340},
    };
    // Each case builds a wide view, optionally sets Name by hand, narrows the window and saves. A
    // second view restores the state at the given width, and both views are destroyed at the end
    // of the iteration.
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        ResultsTableView before(&search(), &m_console, nullptr, &m_fileActions);
        QSignalSpy saved(&before, &ResultsTableView::columnStateChanged);
        before.setHasIndexedRoots(true);
        before.setDisplayedResults(resultRows(5), 5);
        before.resize(1200, 700);
        before.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&before));
        if (test.chosen)
            before.table()->horizontalHeader()->resizeSection(int(ResultsColumn::name), *test.chosen);
        before.resize(test.savedAt, 700);
        // Before saving, Name must already fit the narrow window.
        ASSERT_TRUE(waitUntil([&] { return fitsAt(before, test.wanted); })) << nameWidth(before);
        // The person shows one more column in the narrow window, which saves the columns.
        before.setColumnShown(ResultsColumn::size, true);
        ASSERT_TRUE(waitUntil([&] { return nameWidth(before) < test.wanted && fitsAt(before, test.wanted); }))
            << nameWidth(before);
        ASSERT_FALSE(saved.isEmpty());

        ResultsTableView after(&search(), &m_console, nullptr, &m_fileActions);
        // The last emitted state is the one taken after the extra column, with Name narrowed.
        ASSERT_TRUE(showRestored(after, saved.last().first().toByteArray(), test.restoredAt));
        EXPECT_TRUE(after.isColumnShown(ResultsColumn::size));
        EXPECT_TRUE(waitUntil([&] { return fitsAt(after, test.wanted); }))
            << nameWidth(after) << " in " << after.table()->viewport()->width();
        // Room again after the restart gives the width back too.
        after.resize(1200, 700);
        EXPECT_TRUE(waitUntil([&] { return nameWidth(after) == test.wanted; })) << nameWidth(after);
    }

    // Columns saved by the header alone still come back, Name at the width they give it.
    ResultsTableView earlier(&search(), &m_console, nullptr, &m_fileActions);
    earlier.table()->horizontalHeader()->resizeSection(int(ResultsColumn::name), 340);
    ResultsTableView restored(&search(), &m_console, nullptr, &m_fileActions);
    ASSERT_TRUE(showRestored(restored, earlier.table()->horizontalHeader()->saveState(), 1200));
    EXPECT_TRUE(waitUntil([&] { return nameWidth(restored) == 340; })) << nameWidth(restored);
}

// Header clicks only ask for a sort. The first click on a column sorts ascending and the second
// descending, so name, name, date emit name(true), name(false) and date(true). The rows stay in
// their given order, and the indicator follows the last accepted column.
TEST_F(ResultsTableViewTest, AHeaderClickAsksForASortAndLeavesTheRowsAlone)
{
    showView();
    view().setHasIndexedRoots(true);
    QList<SearchResult> rows = resultRows(3);
    rows[0].fileName = QStringLiteral("zebra.pdf");
    view().setDisplayedResults(rows, 3);
    QSignalSpy sorted(&view(), &ResultsTableView::tableSortOrderChanged);
    QHeaderView *header = view().table()->horizontalHeader();
    // Clicks at the middle of a section, using its position within the header's viewport.
    const auto click = [&](ResultsColumn column) {
        const int x = header->sectionViewportPosition(int(column)) + header->sectionSize(int(column)) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    };
    click(ResultsColumn::name);
    click(ResultsColumn::name);
    click(ResultsColumn::date);
    ASSERT_EQ(sorted.size(), 3);
    EXPECT_EQ(sorted.at(0).first().value<ResultSortOrder>(), ResultSortOrder::name(true));
    EXPECT_EQ(sorted.at(1).first().value<ResultSortOrder>(), ResultSortOrder::name(false));
    EXPECT_EQ(sorted.at(2).first().value<ResultSortOrder>(), ResultSortOrder::date(true));
    EXPECT_EQ(view().displayedResults().first().fileName, QStringLiteral("zebra.pdf"));
    EXPECT_EQ(header->sortIndicatorSection(), int(ResultsColumn::date));

    // The path column, once shown and clicked, emits no sort and leaves the indicator on date.
    view().setColumnShown(ResultsColumn::path, true);
    click(ResultsColumn::path);
    EXPECT_EQ(sorted.size(), 3);
    EXPECT_EQ(header->sortIndicatorSection(), int(ResultsColumn::date));
}

// Each case starts from four rows with ID 2 selected. Eight rows that begin with those four are
// appended with a single rowsInserted. The same rows, or the same rows in a new order, insert
// nothing and keep ID 2 selected. A single row without ID 2 leaves nothing selected.
TEST_F(ResultsTableViewTest, RowsThatExtendTheShownOnesAreAppendedAndKeepTheSelection)
{
    struct Case {
        const char *name;
        QList<SearchResult> next;
        bool appended;
        std::optional<qint64> selectedAfter;
    };
    QList<SearchResult> reordered = resultRows(4);
    std::swap(reordered[0], reordered[1]);
    const std::vector<Case> cases {
        {"a further page", resultRows(8), true, 2},
        {"the same rows", resultRows(4), false, 2},
        {"a new order", reordered, false, 2},
        {"fewer rows", resultRows(1), false, std::nullopt},
    };
    showView();
    view().setHasIndexedRoots(true);
    for (const Case &test : cases) {
        // Resetting to four rows before the spies exist keeps that step out of the counts.
        view().setDisplayedResults(resultRows(4), 4);
        view().setSelectedResultID(2);
        QSignalSpy inserted(view().model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(view().model(), &QAbstractItemModel::modelReset);
        QSignalSpy selection(&view(), &ResultsTableView::selectedResultIDChanged);
        view().setDisplayedResults(test.next, test.next.size());
        EXPECT_EQ(inserted.size(), test.appended ? 1 : 0) << test.name;
        const QModelIndexList selected = view().table()->selectionModel()->selectedRows();
        // Reads the table's actual selection and maps its row back to a result ID through the
        // model.
        EXPECT_EQ(selected.isEmpty() ? std::nullopt : std::optional<qint64>(view().model()->row(selected.first().row()).id),
                  test.selectedAfter)
            << test.name;
        // The window's selection is shown, never reported back as the person's.
        EXPECT_TRUE(selection.isEmpty()) << test.name;
        Q_UNUSED(reset);
    }
}

// 450 documents load in pages of 200. The action is enabled while more can load, and is offered as
// an accessible action on the results panel. The accessible action and the plain trigger each load
// a page, 200 to 400 and then to 450. After that the action is disabled and no longer offered.
TEST_F(ResultsTableViewTest, TheLoadMoreActionIsOfferedWhileMoreCanLoad)
{
    addDocuments(450, QStringLiteral("lease"));
    view().setHasIndexedRoots(true);
    ASSERT_TRUE(searchFor(QStringLiteral("lease")));
    ASSERT_EQ(search().results().size(), 200);
    QAction *action = view().loadMoreAction();
    EXPECT_EQ(action->text(), QStringLiteral("Load more results"));
    EXPECT_TRUE(action->isEnabled());
    QAccessibleInterface *panel
        = QAccessible::queryAccessibleInterface(view().findChild<QWidget *>(QStringLiteral("resultsTablePanel")));
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->actionInterface(), nullptr);
    EXPECT_TRUE(panel->actionInterface()->actionNames().contains(QStringLiteral("Load more results")));
    panel->actionInterface()->doAction(QStringLiteral("Load more results"));
    ASSERT_TRUE(waitUntil([&] { return search().results().size() == 400 && !search().isLoadingMore(); }));
    EXPECT_TRUE(action->isEnabled());
    action->trigger();
    ASSERT_TRUE(waitUntil([&] { return search().results().size() == 450 && !search().isLoadingMore(); }));
    EXPECT_FALSE(action->isEnabled());
    EXPECT_FALSE(panel->actionInterface()->actionNames().contains(QStringLiteral("Load more results")));
}

// The loading indicator shows only while the search is loading more. The hold's scope keeps the
// page load running long enough to see it, and leaving the scope lets the load finish.
TEST_F(ResultsTableViewTest, PagingShowsLoadingMoreWhileAPageLoads)
{
    addDocuments(450, QStringLiteral("lease"));
    showView();
    view().setHasIndexedRoots(true);
    ASSERT_TRUE(searchFor(QStringLiteral("lease")));
    view().setDisplayedResults(search().results(), search().results().size());
    const auto *loading = view().findChild<QWidget *>(QStringLiteral("paginationStatus.loading"));
    EXPECT_FALSE(loading->isVisible());
    {
        UserInitiatedPoolHold hold;
        search().loadMoreResults();
        ASSERT_TRUE(waitUntil([&] { return search().isLoadingMore(); }));
        EXPECT_TRUE(loading->isVisible());
    }
    ASSERT_TRUE(waitUntil([&] { return !search().isLoadingMore(); }));
    EXPECT_FALSE(loading->isVisible());
}

// Grouping can fold a page of 200 rows into a few, which no longer fill the view: with
// nothing to scroll, only the change of the rows itself can ask for the next page.
TEST_F(ResultsTableViewTest, RowsThatLeaveTheEndInViewLoadTheNextPageOncePerCount)
{
    // 450 documents give three pages. The first page, once shown, asks for the second, 200 to 400.
    // The second asks for the third, 400 to 450. With everything loaded no more is asked, so two
    // asks in all, the last recorded at a count of 400.
    addDocuments(450, QStringLiteral("lease"));
    showView();
    view().setHasIndexedRoots(true);
    AutomaticLoadMore loadMore(&search());
    QObject::connect(&view(), &ResultsTableView::reachedEnd, &loadMore, &AutomaticLoadMore::triggerIfNeeded);
    int pagesAsked = 0;
    // The window's derivation, folding every loaded row into the first three.
    QObject::connect(&search(), &SearchViewModel::resultsChanged, &view(), [&] {
        // Only the first three rows are displayed, while all loaded rows are passed as the
        // ungrouped count, so the end stays in view after every page.
        view().setDisplayedResults(search().results().first(std::min<qsizetype>(3, search().results().size())),
                                   search().results().size());
    });
    QObject::connect(&search(), &SearchViewModel::isLoadingMoreChanged, &view(), [&] {
        if (search().isLoadingMore())
            ++pagesAsked;
    });
    ASSERT_TRUE(searchFor(QStringLiteral("lease")));
    ASSERT_TRUE(waitUntil([&] { return search().results().size() == 450 && !search().isLoadingMore(); }));
    // Twenty rounds of events give any extra asks a chance to happen before the count is checked.
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(pagesAsked, 2);
    EXPECT_EQ(loadMore.lastTriggerCount(), 400);
}

// 200 rows overfill the 700-pixel view, so the end is never in view and nothing asks for more.
TEST_F(ResultsTableViewTest, RowsThatFillTheViewAskForNothing)
{
    showView();
    view().setHasIndexedRoots(true);
    QSignalSpy reachedEnd(&view(), &ResultsTableView::reachedEnd);
    view().setDisplayedResults(resultRows(200), 200);
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    EXPECT_TRUE(reachedEnd.isEmpty());
}

// A misspelled query brings a suggestion line with its own accessible name and description.
// Clicking it replaces the query with the suggestion, whose search finds the five indexed
// documents.
TEST_F(ResultsTableViewTest, TheSpellingSuggestionSearchesAgainWithIt)
{
    addDocuments(5, QStringLiteral("contract"));
    showView();
    view().setHasIndexedRoots(true);
    ASSERT_TRUE(searchFor(QStringLiteral("contrakt")));
    ASSERT_TRUE(waitUntil([&] { return search().spellingSuggestion().has_value(); }));
    view().setDisplayedResults(search().results(), search().results().size());
    auto *line = view().findChild<QAbstractButton *>(QStringLiteral("spellingSuggestionLine"));
    ASSERT_TRUE(line->isVisible());
    EXPECT_EQ(line->accessibleName(), QStringLiteral("Did you mean contract?"));
    EXPECT_EQ(line->accessibleDescription(), QStringLiteral("Searches again with the corrected spelling"));
    line->click();
    EXPECT_EQ(search().query(), QStringLiteral("contract"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(search().results().size(), 5);
}

// A failed page is not asked for again by reaching the end, which would repeat the failure
// at every scroll step; the list's own retry asks, and after it the end asks once more.
TEST_F(ResultsTableViewTest, AFailedPageWaitsForTheRetryBeforeTheEndAsksAgain)
{
    // 650 documents give pages reaching 200, 400 and 600. The first page load brings the results
    // to 400 before the failure is injected.
    addDocuments(650, QStringLiteral("lease"));
    showView();
    view().setHasIndexedRoots(true);
    AutomaticLoadMore loadMore(&search());
    ASSERT_TRUE(searchFor(QStringLiteral("lease")));
    view().setDisplayedResults(search().results(), search().results().size());
    loadMore.triggerIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return search().results().size() == 400 && !search().isLoadingMore(); }));
    // Injects a failure with the "load-more" kind, which sets the search's load-more error; the
    // expectation below is that this also resets the trigger count to 0.
    search().failSearch(SQLiteError::sqlite(10, QStringLiteral("disk I/O error")), QStringLiteral("load-more"),
                        QStringLiteral("Search refresh failed"));
    ASSERT_TRUE(search().loadMoreError().has_value());
    EXPECT_EQ(loadMore.lastTriggerCount(), 0);

    // While the error stands, triggerIfNeeded must not start a load.
    loadMore.triggerIfNeeded();
    EXPECT_FALSE(search().isLoadingMore()) << "the end does not ask while the page's failure is shown";

    auto *retry = view().findChild<QAbstractButton *>(QStringLiteral("paginationStatus.retry"));
    // The retry is clicked only once it is both visible and enabled.
    ASSERT_TRUE(waitUntil([&] { return retry->isVisible() && retry->isEnabled(); }));
    retry->click();
    // After the retry the results stand at 400 with the error cleared, and only then does
    // triggerIfNeeded start the next page, recording 400 and reaching 600.
    ASSERT_TRUE(waitUntil([&] { return search().results().size() == 400 && !search().isLoadingMore(); }));
    EXPECT_FALSE(search().loadMoreError().has_value());
    loadMore.triggerIfNeeded();
    EXPECT_TRUE(search().isLoadingMore());
    EXPECT_EQ(loadMore.lastTriggerCount(), 400);
    ASSERT_TRUE(waitUntil([&] { return search().results().size() == 600 && !search().isLoadingMore(); }));
}

// A trigger records the result count it asked at: 200 here, even though the results then reach
// 400. Setting a new query resets the recorded count to 0 at once, so the new query's first page
// can ask again.
TEST_F(ResultsTableViewTest, AutomaticLoadingAsksOncePerCountAndStartsAgainWithANewQuery)
{
    addDocuments(450, QStringLiteral("lease"));
    AutomaticLoadMore loadMore(&search());
    ASSERT_TRUE(searchFor(QStringLiteral("lease")));
    loadMore.triggerIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return search().results().size() == 400 && !search().isLoadingMore(); }));
    EXPECT_EQ(loadMore.lastTriggerCount(), 200);
    search().setQuery(QStringLiteral("lease year"));
    EXPECT_EQ(loadMore.lastTriggerCount(), 0);
    ASSERT_TRUE(settled());
}

}
