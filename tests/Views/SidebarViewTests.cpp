/*
 * Exercises the sidebar built on the fixture's index coordinator and console: its filter rows with
 * their count capsules, checked state and accessible text, the cards for indexed locations, the
 * width it asks for, the actions offered inside and outside the sandbox, pausing, folders dropped
 * on it, and the confirmed removal of a location. Most tests build a fresh view through
 * makeSidebar, drive it with real mouse, keyboard and drag events, and wait where the
 * coordinator's changes arrive through the event loop. Rows, cards and buttons are found by object
 * name and ordered by their position on screen.
 */
#include "IndexCoordinatorFixture.h"

#include "App/Views/ActionConfirmation.h"
#include "App/Views/Controls/FilledButton.h"
#include "App/Views/Sidebar/IndexedLocationCard.h"
#include "App/Views/Sidebar/SidebarRow.h"
#include "App/Views/Sidebar/SidebarView.h"

#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

namespace {

using Kind = SidebarFilter::Kind;

// A clock whose every interval has already passed: the sidebar shows each change at once.
Throttle::Sleep noWaiting()
{
    return [](std::chrono::nanoseconds, CancellationToken) -> QCoro::Task<void> { co_return; };
}

// Helpers shared by the sidebar tests; they read the view only through its child widgets, so they
// depend on the object names the view gives them.
class SidebarViewTest : public IndexCoordinatorFixture {
protected:
    std::unique_ptr<SidebarView> makeSidebar(bool sandboxed = false)
    {
        // Shown without a parent so that it lays out and takes real clicks; the throttle that
        // never waits makes each change visible at once.
        auto view = std::make_unique<SidebarView>(m_coordinator.get(), &m_console, sandboxed, nullptr, noWaiting());
        view->resize(200, 900);
        view->show();
        return view;
    }

    static SidebarRow *row(const SidebarView &view, const QString &id)
    {
        // Each row's object name is the filter's id after this prefix; the lookup gives null for
        // an id with no row.
        return view.findChild<SidebarRow *>(QStringLiteral("sidebar.filter.") + id);
    }

    // The ids of the checked rows.
    static QStringList checkedRows(const SidebarView &view)
    {
        QStringList ids;
        // Ids come out in the order of SidebarFilter::allCases, which is also the order the
        // expected lists use.
        for (const SidebarFilter &filter : SidebarFilter::allCases()) {
            if (row(view, filter.id())->isChecked())
                ids.append(filter.id());
        }
        return ids;
    }

    static QList<IndexedLocationCard *> cards(const SidebarView &view)
    {
        QList<IndexedLocationCard *> found = view.findChildren<IndexedLocationCard *>();
        // findChildren does not promise layout order, so the cards are sorted top to bottom by
        // their y position.
        std::sort(found.begin(), found.end(), [](auto *a, auto *b) { return a->y() < b->y(); });
        return found;
    }

    // The confirmation open now; a finished one is deleted first.
    static QMessageBox *confirmation(const SidebarView &view)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QMessageBox *box = view.findChild<QMessageBox *>(QStringLiteral("confirmation"));
        // Only the box with this object name counts, and only while visible; hidden or absent, the
        // result is null.
        return box && box->isVisible() ? box : nullptr;
    }

    static void answer(const SidebarView &view, const char *button)
    {
        QMessageBox *box = confirmation(view);
        ASSERT_NE(box, nullptr);
        // The button is picked by object name, such as ActionConfirmation::actionButtonName or
        // cancelButtonName.
        box->findChild<QPushButton *>(button)->click();
    }
};

TEST_F(SidebarViewTest, RowsCountTheirResultsAndMarkTheCurrentFilter)
{
    const QHash<QString, qint64> counts {{QStringLiteral("PDF"), 3},
                                         {QStringLiteral("DOCX"), 2},
                                         {QStringLiteral("PAGES"), 1},
                                         {QStringLiteral("EML"), 2},
                                         {QStringLiteral("TXT"), 1234}};
    struct Case {
        const char *name;
        QHash<QString, qint64> counts;
        qint64 emailCount;
        SidebarFilter filter;
        // The capsule of each row, empty where none shows, in the rows' order.
        QStringList capsules;
        QStringList checked;
    };
    // The first capsule totals every count plus the email count, 3+2+1+2+1234+4 = 1246, or 1242
    // when the email count is 0; the second capsule follows the email count too, 6 against 2. No
    // counts leave every capsule empty, and a location filter leaves no row checked.
    const std::vector<Case> cases {
        {"nothing found", {}, 0, Kind::all, {"", "", "", "", "", "", "", "", "", ""}, {"all"}},
        {"counts of several types",
         counts,
         4,
         Kind::word,
         {"1246", "6", "3", "3", "", "1234", "", "", "", ""},
         {"word"}},
        {"a location is current", counts, 0, SidebarFilter::root(QStringLiteral("/srv/Docs")),
         {"1242", "2", "3", "3", "", "1234", "", "", "", ""}, {}},
    };
    for (const Case &test : cases) {
        const auto view = makeSidebar();
        // Counts go in before the filter, and both are read back at once because the throttle
        // never waits.
        view->setFacetCounts(test.counts, test.emailCount);
        view->setSidebarFilter(test.filter);
        QStringList capsules;
        for (const SidebarFilter &filter : SidebarFilter::allCases())
            capsules.append(row(*view, filter.id())->countText());
        EXPECT_EQ(capsules, test.capsules) << test.name;
        EXPECT_EQ(checkedRows(*view), test.checked) << test.name;
    }
}

TEST_F(SidebarViewTest, RowsSayWhatTheyFilterToAssistiveTechnology)
{
    const auto view = makeSidebar();
    // Only the current row's description says it is selected; every other row says what tapping it
    // filters by.
    view->setSidebarFilter(Kind::pdf);
    EXPECT_EQ(row(*view, "pdf")->accessibleName(), QStringLiteral("Filter: PDF Documents"));
    EXPECT_EQ(row(*view, "pdf")->accessibleDescription(), QStringLiteral("Currently selected"));
    EXPECT_EQ(row(*view, "word")->accessibleDescription(), QStringLiteral("Tap to filter by Word Files"));
}

TEST_F(SidebarViewTest, ChoosingARowOrALocationSetsTheFilter)
{
    const QString docs = makeFolder(QStringLiteral("Docs"));
    // The location exists before the view is made, so its card is there to click.
    awaitInEventLoop(m_coordinator->addRoot(docs, IndexingMode::folder));
    ASSERT_TRUE(waitForIdle());
    const auto view = makeSidebar();
    QSignalSpy changes(view.get(), &SidebarView::sidebarFilterChanged);

    // A click makes the row's filter current, checks that row alone and emits one change.
    QTest::mouseClick(row(*view, "spreadsheet"), Qt::LeftButton);
    EXPECT_EQ(view->sidebarFilter(), SidebarFilter(Kind::spreadsheet));
    EXPECT_EQ(checkedRows(*view), QStringList({"spreadsheet"}));

    // Choosing the current row again keeps it chosen and changes nothing.
    QTest::mouseClick(row(*view, "spreadsheet"), Qt::LeftButton);
    EXPECT_EQ(checkedRows(*view), QStringList({"spreadsheet"}));
    EXPECT_EQ(changes.count(), 1);

    // The keyboard chooses a row too.
    row(*view, "email")->setFocus();
    // Space on the focused row acts as a click.
    QTest::keyClick(row(*view, "email"), Qt::Key_Space);
    EXPECT_EQ(view->sidebarFilter(), SidebarFilter(Kind::email));

    ASSERT_EQ(cards(*view).size(), 1);
    QTest::mouseClick(cards(*view).first()->selectButton(), Qt::LeftButton);
    EXPECT_EQ(view->sidebarFilter(), SidebarFilter::root(docs));
    EXPECT_EQ(checkedRows(*view), QStringList());
    // One change each for spreadsheet, email and the location; the repeated click emitted none.
    // The signal's argument is the new filter.
    ASSERT_EQ(changes.count(), 3);
    EXPECT_EQ(changes.last().first().value<SidebarFilter>(), SidebarFilter::root(docs));
}

TEST_F(SidebarViewTest, ShowsEachIndexedLocationInTheCoordinatorsOrder)
{
    const auto view = makeSidebar();
    // With no locations, an empty-state label stands in for the cards.
    const auto *empty = view->findChild<QLabel *>(QStringLiteral("sidebar.locations.empty"));
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), QStringLiteral("No folders added yet."));
    EXPECT_TRUE(cards(*view).isEmpty());
    EXPECT_EQ(view->findChild<QLabel *>(QStringLiteral("sidebar.locations.title"))->text(),
              QStringLiteral("INDEXED LOCATIONS"));

    for (const QString &name : {QStringLiteral("Case Files"), QStringLiteral("Archive"), QStringLiteral("Mail")})
        awaitInEventLoop(m_coordinator->addRoot(makeFolder(name, 2), IndexingMode::folder));
    // Cards follow the coordinator through the event loop, so the test waits until all three
    // exist.
    ASSERT_TRUE(waitUntil([&] { return cards(*view).size() == 3; }));
    EXPECT_FALSE(empty->isVisible());
    QStringList names;
    QStringList paths;
    for (const IndexedLocationCard *card : cards(*view)) {
        names.append(card->selectButton()->text());
        paths.append(card->root().path);
    }
    // Cards keep the coordinator's order of roots, and each is titled by the last segment of its
    // path.
    EXPECT_EQ(paths, rootPaths());
    QStringList expectedNames;
    for (const QString &path : rootPaths())
        expectedNames.append(path.section(u'/', -1));
    EXPECT_EQ(names, expectedNames);
}

TEST(IndexedLocationCard, NamesTheWholeComputerAndEachFolder)
{
    struct Case {
        IndexingMode mode;
        QString path;
        QString name;
        QString symbol;
    };
    // The entire-computer mode names itself whatever its path; a folder drops a trailing slash for
    // its name, and a folder at the root is named by its path. The path label keeps the path as
    // given.
    const std::vector<Case> cases {
        {IndexingMode::entireMac, "/", "Entire Computer", "internaldrive"},
        {IndexingMode::folder, "/home/user/Case Files", "Case Files", "folder"},
        {IndexingMode::folder, "/home/user/Case Files/", "Case Files", "folder"},
        {IndexingMode::folder, "/", "/", "folder"},
    };
    for (const Case &test : cases) {
        IndexRoot root;
        root.mode = test.mode;
        root.path = test.path;
        const IndexedLocationCard card(root);
        EXPECT_EQ(card.selectButton()->text(), test.name) << test.path.toStdString();
        EXPECT_EQ(card.accessibleName(), QStringLiteral("Indexed location: ") + test.name);
        EXPECT_EQ(card.findChild<QLabel *>(QStringLiteral("sidebar.location.symbol"))->property("symbol").toString(),
                  test.symbol);
        EXPECT_EQ(card.findChild<QWidget *>(QStringLiteral("sidebar.location.path"))->accessibleName(), test.path);
        EXPECT_EQ(card.removeButton()->accessibleName(), QStringLiteral("Remove indexed location"));
    }
}

// Every type row's title whole beside a four-digit count, and every action's label whole,
// at the column's usual width, however wide the desktop's font runs; the largest width is
// that width.
TEST_F(SidebarViewTest, ItsUsualWidthFollowsTheFontAndKeepsEveryTitleWhole)
{
    const auto view = makeSidebar();
    // Every count here is at least 999, so the capsules are long while the titles are checked
    // beside them; the total row reaches 4000+7*1000+999 = 11999.
    view->setFacetCounts({{QStringLiteral("PDF"), 4000}, {QStringLiteral("DOCX"), 1000}, {QStringLiteral("WPD"), 1000},
                          {QStringLiteral("TXT"), 1000}, {QStringLiteral("PY"), 1000}, {QStringLiteral("XLSX"), 1000},
                          {QStringLiteral("PPTX"), 1000}, {QStringLiteral("HTML"), 1000}},
                         999);
    int usualWidth = 0;
    // Letter spacing of 100, 125 then 150 percent widens every text, so each pass must ask for
    // more width than the last; the first pass only needs more than zero.
    for (const qreal spacing : {100.0, 125.0, 150.0}) {
        QFont font = view->font();
        font.setLetterSpacing(QFont::PercentageSpacing, spacing);
        view->setFont(font);
        EXPECT_GT(view->preferredWidth(), usualWidth) << spacing;
        usualWidth = view->preferredWidth();
        // The view never grows past the width it prefers.
        EXPECT_EQ(view->maximumWidth(), usualWidth) << spacing;
        view->resize(usualWidth, 1400);
        // Runs the resize and its relayout before the shown titles are read.
        QCoreApplication::processEvents();
        for (const SidebarRow *shown : view->findChildren<SidebarRow *>()) {
            // shownTitle is what the row draws, so equality means nothing was shortened, and every
            // row still shows a capsule.
            EXPECT_EQ(shown->shownTitle(), shown->title()) << spacing << ' ' << shown->title().toStdString();
            EXPECT_FALSE(shown->countText().isEmpty()) << spacing << ' ' << shown->title().toStdString();
        }
        for (const SidebarActionButton *action : view->findChildren<SidebarActionButton *>())
            EXPECT_EQ(action->shownText(), action->text()) << spacing << ' ' << action->text().toStdString();
    }
}

// Narrower than usual, a shortened title or label is read whole in its tooltip; a whole
// one has none.
TEST_F(SidebarViewTest, AShortenedTitleShowsWholeInItsTooltip)
{
    const auto view = makeSidebar();
    view->setFacetCounts({{QStringLiteral("PDF"), 1234}}, 0);
    // At 156 some texts must shorten; processEvents lays them out at that width first.
    view->resize(156, 900);
    QCoreApplication::processEvents();
    const auto tooltipOf = [](QWidget *widget) {
        // A synthesized tooltip request at a point inside the widget; the text is read back from
        // QToolTip, and an empty string means none was shown.
        QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), widget->mapToGlobal(QPoint(4, 4)));
        QCoreApplication::sendEvent(widget, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    SidebarRow *email = row(*view, "email");
    // The email row's title fits whole and so gets no tooltip, while the PDF row, beside a
    // four-digit capsule, is shortened and offers its full title.
    ASSERT_EQ(email->shownTitle(), email->title());
    EXPECT_EQ(tooltipOf(email), QString());
    SidebarRow *pdf = row(*view, "pdf");
    ASSERT_NE(pdf->shownTitle(), pdf->title());
    EXPECT_EQ(tooltipOf(pdf), QStringLiteral("PDF Documents"));
    auto *entireComputer = view->findChild<SidebarActionButton *>(QStringLiteral("sidebar.indexEntireComputer"));
    ASSERT_NE(entireComputer->shownText(), entireComputer->text());
    EXPECT_EQ(tooltipOf(entireComputer), QStringLiteral("Index Entire Computer"));
    // Hides the tooltip so it does not linger into later tests.
    QToolTip::hideText();
}

TEST_F(SidebarViewTest, OffersTheWholeComputerOnlyOutsideTheSandbox)
{
    struct Case {
        bool sandboxed;
        QStringList buttons;
    };
    const std::vector<Case> cases {
        {false, {"Add Folder", "Index Entire Computer", "Pause Indexing"}},
        {true, {"Add Folder", "Pause Indexing"}},
    };
    for (const Case &test : cases) {
        const auto view = makeSidebar(test.sandboxed);
        // Only the buttons under the actions container, ordered top to bottom.
        QList<QAbstractButton *> buttons = view->findChild<QWidget *>(QStringLiteral("sidebar.actions"))
                                               ->findChildren<QAbstractButton *>();
        std::sort(buttons.begin(), buttons.end(), [](auto *a, auto *b) { return a->y() < b->y(); });
        QStringList titles;
        for (const QAbstractButton *button : buttons) {
            titles.append(button->text());
            EXPECT_TRUE(button->isEnabled());
        }
        EXPECT_EQ(titles, test.buttons) << test.sandboxed;

        QSignalSpy addFolder(view.get(), &SidebarView::addFolderRequested);
        QSignalSpy entireComputer(view.get(), &SidebarView::indexEntireComputerRequested);
        // Add Folder is first in both cases; the entire-computer button is second only outside the
        // sandbox.
        QTest::mouseClick(buttons.first(), Qt::LeftButton);
        if (!test.sandboxed)
            QTest::mouseClick(buttons.at(1), Qt::LeftButton);
        EXPECT_EQ(addFolder.count(), 1);
        // Sandboxed, nothing emits the entire-computer request.
        EXPECT_EQ(entireComputer.count(), test.sandboxed ? 0 : 1);
    }
}

TEST_F(SidebarViewTest, ThePauseButtonSwitchesTheCoordinatorAndSaysSo)
{
    const auto view = makeSidebar();
    auto *pause = view->findChild<QAbstractButton *>(QStringLiteral("sidebar.pause"));
    struct Step {
        bool paused;
        QString title;
        QString logged;
    };
    const std::vector<Step> steps {
        {true, "Resume Indexing", "Indexing paused"},
        {false, "Pause Indexing", "Indexing resumed"},
    };
    for (const Step &step : steps) {
        // The coordinator's paused state and the button's title flip together with each click, and
        // each switch logs an info line.
        QTest::mouseClick(pause, Qt::LeftButton);
        EXPECT_EQ(m_coordinator->isPaused(), step.paused);
        EXPECT_EQ(pause->text(), step.title);
        EXPECT_EQ(logged(DebugLogLevel::info).last(), step.logged);
    }

    // A pause switched elsewhere shows here as well.
    m_coordinator->setPaused(true);
    EXPECT_EQ(pause->text(), QStringLiteral("Resume Indexing"));
}

TEST_F(SidebarViewTest, DroppedFoldersBecomeLocationsInDropOrder)
{
    // Two folders whose names are not in alphabetical order, and a loose file that must never
    // become a location.
    const QString first = makeFolder(QStringLiteral("Zeta"), 1);
    const QString second = makeFolder(QStringLiteral("Alpha"), 1);
    const QString file = m_folder.write(QStringLiteral("loose.txt"), "words");
    struct Case {
        const char *name;
        QList<QUrl> urls;
        QStringList roots;
    };
    // Roots accumulate in the shared coordinator across cases: the first two add none, so the
    // third expects exactly its two folders.
    const std::vector<Case> cases {
        {"a single file", {QUrl::fromLocalFile(file)}, {}},
        {"nothing usable",
         {QUrl::fromLocalFile(m_home + QStringLiteral("/missing")), QUrl(QStringLiteral("https://example.com/docs/"))},
         {}},
        {"two folders among other things",
         {QUrl::fromLocalFile(first), QUrl::fromLocalFile(file), QUrl(QStringLiteral("https://example.com/")),
          QUrl::fromLocalFile(second)},
         {first, second}},
    };
    const auto view = makeSidebar();
    for (const Case &test : cases) {
        QMimeData data;
        data.setUrls(test.urls);
        // A drop reaches the widget that took the drag when it entered.
        QDragEnterEvent enter(QPoint(20, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &enter);
        // Even a drag with nothing usable is accepted on entry, and its drop is accepted too.
        EXPECT_TRUE(enter.isAccepted()) << test.name;
        QDropEvent drop(QPointF(20, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Cleared first, so acceptance seen afterwards comes from the view.
        drop.setAccepted(false);
        QCoreApplication::sendEvent(view.get(), &drop);
        EXPECT_TRUE(drop.isAccepted()) << test.name;
        // Roots arrive through the event loop; the test waits for the count, then for indexing to
        // finish.
        EXPECT_TRUE(waitUntil([&] { return rootPaths().size() == test.roots.size(); })) << test.name;
        ASSERT_TRUE(waitForIdle());
        QStringList roots = rootPaths();
        QStringList expected = test.roots;
        // Both sides are sorted, so this checks the set of roots; their order is checked through
        // the log below.
        roots.sort();
        expected.sort();
        EXPECT_EQ(roots, expected) << test.name;
    }
    // Each folder was announced and added in the order of the drop.
    const QStringList successes = logged(DebugLogLevel::success);
    // filter keeps the lines containing the prefix; the announcements and the additions both list
    // Zeta before Alpha, the drop's order.
    EXPECT_EQ(successes.filter(QStringLiteral("Folder dropped: ")),
              QStringList({QStringLiteral("Folder dropped: ") + first, QStringLiteral("Folder dropped: ") + second}));
    EXPECT_EQ(successes.filter(QStringLiteral("Added indexed location: ")),
              QStringList({QStringLiteral("Added indexed location: ") + first,
                           QStringLiteral("Added indexed location: ") + second}));
}

TEST_F(SidebarViewTest, RemovingALocationAsksFirstAndLeavesNoFilterOnIt)
{
    const QString docs = makeFolder(QStringLiteral("Docs"), 2);
    const QString mail = makeFolder(QStringLiteral("Mail"), 1);
    awaitInEventLoop(m_coordinator->addRoot(docs, IndexingMode::folder));
    awaitInEventLoop(m_coordinator->addRoot(mail, IndexingMode::folder));
    ASSERT_TRUE(waitForIdle());
    const auto view = makeSidebar();
    // Finds the card for a root path among the current cards; null when no card has it.
    const auto cardOf = [&](const QString &path) -> IndexedLocationCard * {
        for (IndexedLocationCard *card : cards(*view)) {
            if (card->root().path == path)
                return card;
        }
        return nullptr;
    };
    QTest::mouseClick(cardOf(docs)->selectButton(), Qt::LeftButton);
    ASSERT_EQ(view->sidebarFilter(), SidebarFilter::root(docs));

    // Declining leaves the locations and the filter as they were.
    QTest::mouseClick(cardOf(docs)->removeButton(), Qt::LeftButton);
    // Clicking remove opens the confirmation instead of removing anything.
    QMessageBox *box = confirmation(*view);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Remove indexed location?"));
    EXPECT_EQ(box->informativeText(),
              QStringLiteral("This removes the location\u2019s search index. Your original files stay where they are."));
    EXPECT_EQ(box->findChild<QPushButton *>(ActionConfirmation::actionButtonName)->text(), QStringLiteral("Remove"));
    box->findChild<QPushButton *>(ActionConfirmation::cancelButtonName)->click();
    // Cancelling closes the box, and the deferred-delete flush in confirmation removes it.
    EXPECT_EQ(confirmation(*view), nullptr);
    // Lets any queued work run, so the unchanged count of two is not merely early.
    QCoreApplication::processEvents();
    EXPECT_EQ(rootPaths().size(), 2);
    EXPECT_EQ(view->sidebarFilter(), SidebarFilter::root(docs));

    // Removing another location keeps the filter on this one.
    QTest::mouseClick(cardOf(mail)->removeButton(), Qt::LeftButton);
    // Confirming removes the location through the coordinator, which the test then waits on.
    answer(*view, ActionConfirmation::actionButtonName);
    ASSERT_TRUE(waitUntil([&] { return rootPaths() == QStringList({docs}); }));
    EXPECT_EQ(view->sidebarFilter(), SidebarFilter::root(docs));

    // Removing the location the results are narrowed to returns them to all items.
    QSignalSpy changes(view.get(), &SidebarView::sidebarFilterChanged);
    QTest::mouseClick(cardOf(docs)->removeButton(), Qt::LeftButton);
    answer(*view, ActionConfirmation::actionButtonName);
    ASSERT_TRUE(waitUntil([&] { return rootPaths().isEmpty(); }));
    EXPECT_EQ(view->sidebarFilter(), SidebarFilter(Kind::all));
    EXPECT_EQ(checkedRows(*view), QStringList({"all"}));
    // The filter fell back to all exactly once, and the removed location's card is gone.
    ASSERT_EQ(changes.count(), 1);
    EXPECT_TRUE(cards(*view).isEmpty());
}

}
