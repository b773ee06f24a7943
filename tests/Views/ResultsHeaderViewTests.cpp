/*
 * Tests the header above the results table. The summary text, the type-menu title and the toggling
 * of a type are pure static helpers on ResultsHeaderView, checked directly against tables of
 * cases. The remaining tests drive a shown ResultsTableView through the fixture's search view
 * model and the view's setters, then inspect header widgets looked up by object name. Tests that
 * change the query end with settled(), so no search started by one case is still running in the
 * next.
 */
#include "App/Views/Results/ResultsHeaderView.h"
#include "App/Views/Results/ResultsTableView.h"
#include "ResultsFixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// The cases trace how the counts are chosen. When nothing is grouped away and loaded is below
// total (200 of 950), the headline takes the total and the detail reads "Showing 200". When
// grouping drops rows (120 of 200), the headline takes the ungrouped 120, and a detail appears
// only if fewer rows are displayed than that: 95 gives "120 loaded · 95 groups". A single row or
// group takes the singular word.
TEST(ResultsHeaderSummary, TheCountsGiveTheHeadlineAndTheDetail)
{
    struct Case {
        qint64 loaded;
        qint64 ungrouped;
        qint64 displayed;
        qint64 total;
        QString headline;
        std::optional<QString> detail;
    };
    const std::vector<Case> cases {
        {1, 1, 1, 1, QStringLiteral("1 match"), std::nullopt},
        {0, 0, 0, 0, QStringLiteral("0 matches"), std::nullopt},
        {200, 200, 200, 950, QStringLiteral("950 matches"), QStringLiteral("Showing 200")},
        {200, 120, 120, 950, QStringLiteral("120 matches"), std::nullopt},
        {200, 120, 95, 950, QStringLiteral("120 matches"), QStringLiteral("120 loaded \u00B7 95 groups")},
        {200, 200, 1, 200, QStringLiteral("200 matches"), QStringLiteral("200 loaded \u00B7 1 group")},
        {10000, 10000, 10000, 12000, QStringLiteral("12000 matches"), QStringLiteral("Showing 10000")},
    };
    // The loaded, ungrouped and displayed counts streamed after each check identify which case
    // failed, since Case has no name field.
    for (const Case &test : cases) {
        const ResultsHeaderView::Summary summary
            = ResultsHeaderView::summary(test.loaded, test.ungrouped, test.displayed, test.total);
        EXPECT_EQ(summary.headline, test.headline) << test.loaded << " " << test.ungrouped << " " << test.displayed;
        EXPECT_EQ(summary.detail, test.detail) << test.loaded << " " << test.ungrouped << " " << test.displayed;
    }
}

// The title cases show empty as "Any Type". One or two types are joined in sorted order ("DOCX,
// PDF"). Three or more give the first in sorted order plus a count of the rest, so TXT, PDF and
// DOCX read "DOCX +2".
TEST(ResultsHeaderTypes, TheTypeMenuTitleAndToggling)
{
    struct Case {
        QSet<QString> types;
        QString title;
    };
    const std::vector<Case> cases {
        {{}, QStringLiteral("Any Type")},
        {{QStringLiteral("PDF")}, QStringLiteral("PDF")},
        {{QStringLiteral("PDF"), QStringLiteral("DOCX")}, QStringLiteral("DOCX, PDF")},
        {{QStringLiteral("TXT"), QStringLiteral("PDF"), QStringLiteral("DOCX")}, QStringLiteral("DOCX +2")},
    };
    for (const Case &test : cases)
        EXPECT_EQ(ResultsHeaderView::typeFilterTitle(test.types), test.title) << test.title.toStdString();

    // Toggling trims and upper-cases the type, so " pdf\n" adds "PDF". A second toggle with a
    // differently written "pdf" matches that normalized entry and removes it, leaving the set
    // empty.
    const QSet<QString> once = ResultsHeaderView::toggledTypeFilter({}, QStringLiteral(" pdf\n"));
    EXPECT_EQ(once, QSet<QString> {QStringLiteral("PDF")});
    EXPECT_TRUE(ResultsHeaderView::toggledTypeFilter(once, QStringLiteral("pdf")).isEmpty());
}

// Fixture whose view is built on first use and already on screen, so header children report real
// visibility and geometry.
class ResultsHeaderTest : public ResultsFixture {
protected:
    // The view is sized wide enough for the header's controls and marked as having indexed roots,
    // because without roots the header is hidden. It is shown and waited on until exposed, since
    // isVisible() is false for every child of an unshown window.
    ResultsTableView &view()
    {
        if (!m_view) {
            m_view = std::make_unique<ResultsTableView>(&search(), &m_console, nullptr, &m_fileActions);
            m_view->resize(1100, 600);
            m_view->setHasIndexedRoots(true);
            m_view->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
        }
        return *m_view;
    }

    // Finds a descendant of the view by object name and returns null if none has it. The helpers
    // below call through the result directly, so the names they use must exist in the header.
    template<typename T = QWidget>
    T *child(const char *name)
    {
        return view().findChild<T *>(QString::fromLatin1(name));
    }

    // Visibility of the search bar's clear button, the link that clears only the narrowing, and
    // the name field's own clear button.
    bool clearShown() { return child("clearSearchButton")->isVisible(); }
    bool clearLinkShown() { return child("clearNarrowingLink")->isVisible(); }
    bool nameClearShown() { return child("nameFilterField.clear")->isVisible(); }

    // Null until view() first runs; the fixture owns the view and destroys it with the test.
    std::unique_ptr<ResultsTableView> m_view;
};

// The cases pin down what counts as narrowing. A typed query shows only the search clear. A name
// of three spaces shows the name field's clear, which follows any text, but neither of the others,
// so a whitespace name is not narrowing. A real name, a date other than anyTime, or a type shows
// both the clear and the link.
TEST_F(ResultsHeaderTest, ClearButtonsFollowTheQueryAndTheNarrowing)
{
    struct Case {
        const char *name;
        QString query;
        QString nameText;
        ResultDateFilter date;
        QSet<QString> types;
        bool clear;
        bool link;
        bool nameClear;
    };
    const std::vector<Case> cases {
        {"nothing", QString(), QString(), ResultDateFilter::anyTime, {}, false, false, false},
        {"one letter typed", QStringLiteral("l"), QString(), ResultDateFilter::anyTime, {}, true, false, false},
        {"three spaces of name", QString(), QStringLiteral("   "), ResultDateFilter::anyTime, {}, false, false, true},
        {"a name", QString(), QStringLiteral("lease"), ResultDateFilter::anyTime, {}, true, true, true},
        {"a date", QString(), QString(), ResultDateFilter::last7Days, {}, true, true, false},
        {"a type", QString(), QString(), ResultDateFilter::anyTime, {QStringLiteral("PDF")}, true, true, false},
    };
    // Every case sets all four inputs, so the previous case's values are overwritten rather than
    // combined.
    for (const Case &test : cases) {
        search().setQuery(test.query);
        view().setResultNameFilter(test.nameText);
        view().setResultDateFilter(test.date);
        view().setResultTypeFilter(test.types);
        EXPECT_EQ(clearShown(), test.clear) << test.name;
        EXPECT_EQ(clearLinkShown(), test.link) << test.name;
        EXPECT_EQ(nameClearShown(), test.nameClear) << test.name;
        // Each query change starts a search; the loop waits for it to finish before the next case
        // changes the query again.
        ASSERT_TRUE(settled()) << test.name;
    }
}

// The clear button's size policy keeps its space while hidden, so emptying the query hides it
// without moving it or the widgets around it.
TEST_F(ResultsHeaderTest, TheSearchBarClearKeepsItsPlace)
{
    QWidget *clear = child("clearSearchButton");
    // The geometry is taken while the button is visible, after processEvents() lets the layout
    // apply the change.
    const QRect shown = [&] {
        search().setQuery(QStringLiteral("lease"));
        QCoreApplication::processEvents();
        return clear->geometry();
    }();
    search().setQuery(QString());
    QCoreApplication::processEvents();
    EXPECT_FALSE(clear->isVisible());
    EXPECT_EQ(clear->geometry(), shown);
    EXPECT_TRUE(clear->sizePolicy().retainSizeWhenHidden());
}

// A date chosen from the menu shows on the inline button, becomes the view's filter, checks its
// item and shows the clear link. The link then resets only the date narrowing and leaves the typed
// query in place.
TEST_F(ResultsHeaderTest, ChoosingADateNarrowsAndTheLinkClearsItButKeepsTheQuery)
{
    search().setQuery(QStringLiteral("lease"));
    // The spy starts before the trigger, so it counts only the menu choice, not the query set just
    // above.
    QSignalSpy dates(&view(), &ResultsTableView::resultDateFilterChanged);
    QMenu *menu = view().header()->dateMenu();
    QStringList titles;
    for (QAction *action : menu->actions())
        titles.append(action->text());
    EXPECT_EQ(titles, (QStringList {QStringLiteral("Any Date"), QStringLiteral("Today"), QStringLiteral("Last 7 Days"),
                                    QStringLiteral("Last 30 Days"), QStringLiteral("This Year")}));
    // Actions are found by object name rather than by their visible text.
    menu->findChild<QAction *>(QStringLiteral("last7Days"))->trigger();
    auto *button = child<QToolButton>("inlineDateFilterMenu");
    EXPECT_EQ(button->text(), QStringLiteral("Last 7 Days"));
    EXPECT_EQ(view().resultDateFilter(), ResultDateFilter::last7Days);
    EXPECT_TRUE(menu->findChild<QAction *>(QStringLiteral("last7Days"))->isChecked());
    EXPECT_TRUE(clearLinkShown());
    ASSERT_EQ(dates.size(), 1);

    child<QAbstractButton>("clearNarrowingLink")->click();
    EXPECT_EQ(button->text(), QStringLiteral("Any Date"));
    EXPECT_EQ(view().resultDateFilter(), ResultDateFilter::anyTime);
    EXPECT_FALSE(clearLinkShown());
    EXPECT_EQ(search().query(), QStringLiteral("lease"));
    ASSERT_TRUE(settled());
}

// The filter is set to "TX", a type the search does not offer. The TXT item must stay unchecked,
// so matching is exact rather than by prefix. Triggering TXT adds to the existing set instead of
// replacing it, and "Any Type" empties it. That makes two change signals, because the setter call
// above came before the spy.
TEST_F(ResultsHeaderTest, TypeItemsAreCheckedOnlyForTheirExactType)
{
    addDocuments(2, QStringLiteral("lease"));
    ASSERT_TRUE(searchFor(QStringLiteral("lease")));
    ASSERT_EQ(search().availableFileTypes(), QStringList {QStringLiteral("TXT")});
    view().setResultTypeFilter({QStringLiteral("TX")});
    QMenu *menu = view().header()->typeMenu();
    // The test emits aboutToShow by hand, as opening the menu would, before looking up items or
    // check marks, and emits it again after the trigger to read the new state.
    emit menu->aboutToShow();
    QAction *txt = menu->findChild<QAction *>(QStringLiteral("type.TXT"));
    ASSERT_NE(txt, nullptr);
    EXPECT_FALSE(txt->isChecked());
    QSignalSpy types(&view(), &ResultsTableView::resultTypeFilterChanged);
    txt->trigger();
    EXPECT_EQ(view().resultTypeFilter(), (QSet<QString> {QStringLiteral("TX"), QStringLiteral("TXT")}));
    emit menu->aboutToShow();
    EXPECT_TRUE(menu->findChild<QAction *>(QStringLiteral("type.TXT"))->isChecked());
    EXPECT_EQ(child<QToolButton>("inlineTypeFilterMenu")->text(), QStringLiteral("TX, TXT"));
    menu->findChild<QAction *>(QStringLiteral("anyType"))->trigger();
    EXPECT_TRUE(view().resultTypeFilter().isEmpty());
    EXPECT_EQ(types.size(), 2);
}

// The search bar's clear empties the query and also resets the name, date and type narrowing. It
// adds "Search query cleared" as the newest console entry.
TEST_F(ResultsHeaderTest, ClearingTheSearchEmptiesQueryAndNarrowingAndLogsIt)
{
    search().setQuery(QStringLiteral("lease"));
    view().setResultNameFilter(QStringLiteral("report"));
    view().setResultDateFilter(ResultDateFilter::thisYear);
    view().setResultTypeFilter({QStringLiteral("PDF")});
    child<QAbstractButton>("clearSearchButton")->click();
    EXPECT_TRUE(search().query().isEmpty());
    EXPECT_TRUE(view().resultNameFilter().isEmpty());
    EXPECT_EQ(view().resultDateFilter(), ResultDateFilter::anyTime);
    EXPECT_TRUE(view().resultTypeFilter().isEmpty());
    ASSERT_FALSE(m_console.entries().isEmpty());
    EXPECT_EQ(m_console.entries().constLast().message, QStringLiteral("Search query cleared"));
    ASSERT_TRUE(settled());
}

// The chip is hidden until setIndexing(true) and carries its own accessible name and description.
// In the header's row it sits after the search field and before the clear button, as the geometry
// comparisons check.
TEST_F(ResultsHeaderTest, TheIndexingChipShowsWhileIndexing)
{
    QWidget *chip = child("activitySummaryChip");
    EXPECT_FALSE(chip->isVisible());
    view().setIndexing(true);
    EXPECT_TRUE(chip->isVisible());
    EXPECT_EQ(chip->accessibleName(), QStringLiteral("Indexing"));
    EXPECT_EQ(chip->accessibleDescription(), QStringLiteral("Background scan in progress"));
    const QWidget *field = child("searchField");
    const QWidget *clear = child("clearSearchButton");
    EXPECT_GT(chip->geometry().left(), field->geometry().right());
    EXPECT_LT(chip->geometry().right(), clear->geometry().left());
    view().setIndexing(false);
    EXPECT_FALSE(chip->isVisible());
}

// 450 documents give a first page of 200 rows, so the headline's total comes from the search.
// Showing 95 rows out of 120 ungrouped matches the "120 loaded · 95 groups" case. Showing the
// whole page with 200 ungrouped falls back to the total: "450 matches" and "Showing 200".
TEST_F(ResultsHeaderTest, TheSummaryCountsTheDisplayedRows)
{
    addDocuments(450, QStringLiteral("lease"));
    ASSERT_TRUE(searchFor(QStringLiteral("lease")));
    view().setDisplayedResults(search().results().first(95), 120);
    EXPECT_EQ(child<QLabel>("resultsSummaryLabel.headline")->text(), QStringLiteral("120 matches"));
    EXPECT_EQ(child<QLabel>("resultsSummaryLabel.detail")->text(), QStringLiteral("120 loaded \u00B7 95 groups"));
    view().setDisplayedResults(search().results(), 200);
    EXPECT_EQ(child<QLabel>("resultsSummaryLabel.headline")->text(), QStringLiteral("450 matches"));
    EXPECT_EQ(child<QLabel>("resultsSummaryLabel.detail")->text(), QStringLiteral("Showing 200"));
}

// A query the search rejects shows the issue line, whose text is labelled "Search issue: "
// followed by the search's own parse error. The line's edit button asks for the search field's
// focus once, and the field then takes it.
TEST_F(ResultsHeaderTest, AQueryErrorShowsTheIssueLineAndEditSearchFocusesTheField)
{
    addDocuments(2, QStringLiteral("lease"));
    QWidget *issue = child("searchIssueLine");
    EXPECT_FALSE(issue->isVisible());
    // Emoji alone are not indexed, which the search reports as the query's error.
    search().setQuery(QStringLiteral("🍕"));
    // The wait covers both the error and the end of the search task, so the issue line is checked
    // in its final state.
    ASSERT_TRUE(waitUntil([&] { return search().parseError().has_value() && !search().hasSearchTask(); }));
    EXPECT_TRUE(issue->isVisible());
    EXPECT_EQ(child("searchIssueLine.text")->accessibleName(), QStringLiteral("Search issue: ") + *search().parseError());
    QSignalSpy focus(&view(), &ResultsTableView::searchFieldFocusRequested);
    // Focus only lands on a widget in the active window, so the window is activated before the
    // click; otherwise hasFocus() would stay false.
    view().activateWindow();
    child<QAbstractButton>("searchIssueLine.edit")->click();
    EXPECT_EQ(focus.size(), 1);
    EXPECT_TRUE(waitUntil([&] { return child("searchField")->hasFocus(); }));
}

}
