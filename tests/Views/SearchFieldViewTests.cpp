/*
 * Tests for the search field view, driven both through its widgets and through the search model it
 * shows, over a real SQLite index in a temporary folder. The fixture builds the model on first use
 * through search() and the window on first use through field(), so a test that only touches the
 * model never shows a window. The model's sleep is replaced by manual wakes, so its typing pause
 * ends only when the test fires them. TearDown closes the window first and then keeps firing wakes
 * until every task the model started has finished.
 */
#include "App/Search/SearchViewModel.h"
#include "App/Views/Controls/FilledButton.h"
#include "App/Views/Controls/PlainSymbolButton.h"
#include "App/Views/Search/ProximitySearchPopup.h"
#include "App/Views/Search/SearchFieldView.h"
#include "App/Views/Search/SearchHistoryMenu.h"
#include "App/Views/Search/SearchModeButton.h"
#include "App/Views/Search/SearchModeMenu.h"
#include "Common/TemporaryFolder.h"
#include "Model/AppPreferences.h"
#include "Model/IndexPersistenceOperation.h"
#include "Model/IndexedDocumentMutation.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/DebugConsole.h"
#include "Support/ManualWakes.h"
#include "ViewTestSupport.h"

#include <QAction>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The field over a search model of a real index, shown in a window of its own. The model's
// debounce waits until the test fires it, so a search that starts without it is one that
// did not wait.
class SearchFieldTest : public ::testing::Test {
protected:
    // The window goes first so the view stops reacting to the model while it drains. Each pass
    // fires the wakes again because a search, duplicate lookup or spelling suggestion may start a
    // new wait after the previous one ends; without this the model could be destroyed mid-task.
    void TearDown() override
    {
        m_window.reset();
        if (m_search) {
            m_wakes.fireAll();
            EXPECT_TRUE(waitUntil([&] {
                m_wakes.fireAll();
                return !m_search->hasSearchTask() && !m_search->isLookingUpDuplicates()
                       && !m_search->isSuggestingSpelling();
            }));
        }
    }

    // Writes one TXT document as a single upsert through the write store. Every field but the
    // path, name and text is fixed, so two calls with the same name upsert the same path and leave
    // one document.
    void addDocument(const QString &name, const QString &text)
    {
        IndexedDocumentMutation mutation;
        DocumentRecord &document = mutation.document;
        document.rootPath = QStringLiteral("/home/anna/Documents");
        document.path = document.rootPath + u'/' + name;
        document.fileName = name;
        document.fileType = QStringLiteral("TXT");
        document.size = 100;
        document.modifiedAt = 1'700'000'000;
        document.fingerprint = QStringLiteral("fingerprint");
        document.parserVersion = QStringLiteral("plain-v1");
        document.lastIndexedAt = 1'700'000'000;
        document.lastSeenAt = 1'700'000'000;
        mutation.text = text;
        m_writeStore->apply({IndexPersistenceOperation::upsert(std::move(mutation))});
    }

    // The standard environment with only its sleep swapped for the manual wakes, so every wait the
    // model makes hangs until the test fires it. Both read stores open the same database file as
    // the write store, with true where the write store passes false.
    SearchViewModel &search()
    {
        if (!m_search) {
            SearchViewModel::Environment environment = SearchViewModel::Environment::standard();
            environment.sleep = m_wakes.sleep();
            m_search = std::make_unique<SearchViewModel>(std::make_shared<SQLiteIndexStore>(databasePath(), true),
                                                         m_writeStore,
                                                         std::make_shared<SQLiteIndexStore>(databasePath(), true),
                                                         &m_console, m_preferences, 2000, environment);
        }
        return *m_search;
    }

    // Calling this also builds the model through search(). The window must become active so that
    // focus can reach the query field; EXPECT is used because gtest's ASSERT macros only work in
    // functions returning void.
    SearchFieldView &field()
    {
        if (!m_window) {
            m_window = std::make_unique<QWidget>();
            m_field = new SearchFieldView(&search(), m_window.get());
            auto *layout = new QVBoxLayout(m_window.get());
            layout->addWidget(m_field);
            m_window->resize(640, 80);
            m_window->show();
            m_window->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        }
        return *m_field;
    }

    // Both accessors go through field(), so the first call to either shows the window.
    QLineEdit *query() { return field().queryField(); }
    ProximitySearchPopup *form() { return field().proximityForm(); }

    // The history menu as it opens now: "[title]" for a heading, "---" for a divider, and
    // each item's text as shown (a disabled one in parentheses).
    QStringList historyEntries()
    {
        // Emitting aboutToShow makes the menu rebuild its actions as it would when opened, so the
        // entries reflect the model as it is now.
        SearchHistoryMenu *menu = field().historyMenu();
        emit menu->aboutToShow();
        QStringList entries;
        for (const QAction *action : menu->actions()) {
            // Qt action texts double an ampersand to show it literally rather than as a shortcut
            // marker; undoing that turns "R&&D budget" back into "R&D budget". A separator with
            // text is a section heading.
            QString text = action->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
            if (action->isSeparator())
                entries.append(text.isEmpty() ? QStringLiteral("---") : u'[' + text + u']');
            else
                entries.append(action->isEnabled() ? text : u'(' + text + u')');
        }
        return entries;
    }

    // Rebuilds the menu like historyEntries() and returns the first action whose unescaped text
    // matches, or nullptr when the menu has no such item.
    QAction *historyItem(const QString &text)
    {
        emit field().historyMenu()->aboutToShow();
        for (QAction *action : field().historyMenu()->actions()) {
            if (action->text().replace(QStringLiteral("&&"), QStringLiteral("&")) == text)
                return action;
        }
        return nullptr;
    }

    void chooseMode(SearchMode mode)
    {
        // Triggers the mode menu's action named "searchMode." plus the mode's string, as choosing
        // it from the menu would.
        field().modeMenu()->findChild<QAction *>(QStringLiteral("searchMode.") + toString(mode))->trigger();
    }

    // A search runs without the debounce only when something asked for it at once.
    bool committedWithoutDebounce(const QString &query, const QString &reason)
    {
        // Nothing here fires the wakes, so the typing pause never ends; a committed query with the
        // given reason can only come from a path that skipped it.
        return waitUntil([&] {
            return !search().hasSearchTask() && search().committedQuery() == query
                   && search().lastResultsCommitReason() == reason;
        });
    }

    QString databasePath() const { return m_folder.filePath(QStringLiteral("index.sqlite3")); }

    TemporaryFolder m_folder;
    // Members initialise in declaration order, so m_folder exists before databasePath() is called
    // here.
    std::shared_ptr<SQLiteIndexStore> m_writeStore = std::make_shared<SQLiteIndexStore>(databasePath(), false);
    AppPreferences m_preferences {m_folder.filePath(QStringLiteral("settings.json"))};
    DebugConsole m_console {nullptr, m_preferences};
    ManualWakes m_wakes;
    std::unique_ptr<SearchViewModel> m_search;
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window as its parent; it is left pointing at a destroyed widget once TearDown
    // resets the window.
    SearchFieldView *m_field = nullptr;
};

TEST_F(SearchFieldTest, TheProximityFormWritesItsQueryIntoTheFieldAndTheModel)
{
    struct Case {
        QString left;
        QString right;
        int distance;
        QString query;
    };
    // Traced cases: a two-word side is quoted, 5000 is clamped to the spin box maximum of 1000,
    // curly quotes become straight ones, and words that read as operators ("near", "Or") are
    // quoted with their case kept.
    const std::vector<Case> cases {
        {QStringLiteral("contract"), QStringLiteral("termination fee"), 15,
         QStringLiteral("contract NEAR/15 \"termination fee\"")},
        {QStringLiteral("lease"), QStringLiteral("renewal"), 0, QStringLiteral("lease NEAR/0 renewal")},
        // The spin box stops at 1000.
        {QStringLiteral("lease"), QStringLiteral("renewal"), 5000, QStringLiteral("lease NEAR/1000 renewal")},
        {QStringLiteral("\u201Cbudget\u201D"), QStringLiteral("q3"), 15, QStringLiteral("\"budget\" NEAR/15 q3")},
        {QStringLiteral("near"), QStringLiteral("Or"), 4, QStringLiteral("\"near\" NEAR/4 \"Or\"")},
    };
    // Each case starts from a query holding an in: operator, to show that the built query replaces
    // the whole text rather than being appended.
    for (const Case &test : cases) {
        const std::string name = test.query.toStdString();
        // Whatever was there, operators included, gives way to the built query.
        search().setQuery(QStringLiteral("in:Reports lease"));
        ASSERT_EQ(query()->text(), QStringLiteral("in:Reports lease")) << name;
        field().proximityButton()->click();
        ASSERT_TRUE(field().showsProximity()) << name;
        ASSERT_TRUE(form()->isVisible()) << name;
        form()->leftField()->setText(test.left);
        form()->rightField()->setText(test.right);
        form()->distanceBox()->setValue(test.distance);
        // The search button closes the form, writes the query into both the field and the model,
        // and hands focus back to the query field.
        form()->searchButton()->click();

        EXPECT_FALSE(form()->isVisible()) << name;
        EXPECT_FALSE(field().showsProximity()) << name;
        EXPECT_EQ(query()->text(), test.query) << name;
        EXPECT_EQ(search().query(), test.query) << name;
        // Focus moves through queued events, hence the wait rather than an immediate check.
        EXPECT_TRUE(waitUntil([&] { return query()->hasFocus(); })) << name;
    }

    // The form keeps what was typed for its next opening.
    field().proximityButton()->click();
    // These are the last case's values.
    EXPECT_EQ(form()->leftField()->text(), QStringLiteral("near"));
    EXPECT_EQ(form()->rightField()->text(), QStringLiteral("Or"));
    EXPECT_EQ(form()->distanceBox()->value(), 4);
    // The spin box shows its value with a prefix and suffix around it.
    EXPECT_EQ(form()->distanceBox()->text(), QStringLiteral("Within 4 words"));
    // Closing the form by itself also clears the view's proximity flag.
    form()->close();
    EXPECT_FALSE(field().showsProximity());
}

TEST_F(SearchFieldTest, TheProximityButtonOpensAndClosesTheForm)
{
    QWidget *button = field().proximityButton();
    // mouseClick on the window handle takes window coordinates, so the button's centre is mapped
    // from the button into the window.
    const QPoint centre = button->mapTo(m_window.get(), button->rect().center());
    QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, centre);
    ASSERT_TRUE(waitUntil([&] { return form()->isVisible(); }));
    EXPECT_TRUE(field().showsProximity());
    // A second click on the button closes it.
    QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, centre);
    EXPECT_TRUE(waitUntil([&] { return !form()->isVisible(); }));
    // Flushing the remaining events shows the second click closed the form for good rather than
    // closing and reopening it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(form()->isVisible());
    EXPECT_FALSE(field().showsProximity());
    // A click elsewhere only dismisses it.
    QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, centre);
    ASSERT_TRUE(waitUntil([&] { return form()->isVisible(); }));
    // The window's top-left corner lies outside both the button and the popup, so this click only
    // dismisses.
    QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(waitUntil([&] { return !form()->isVisible(); }));
    EXPECT_FALSE(field().showsProximity());
}

TEST_F(SearchFieldTest, SearchNearbyWaitsForALetterOrDigitOnBothSides)
{
    struct Case {
        QString left;
        QString right;
        bool enabled;
    };
    // Empty, blank, punctuation-only and quote-mark-only sides keep the button disabled; a digit,
    // accented letters or a quoted phrase with letters in it are enough.
    const std::vector<Case> cases {
        {QString(), QStringLiteral("fee"), false},
        {QStringLiteral("fee"), QString(), false},
        {QStringLiteral("   "), QStringLiteral("fee"), false},
        {QStringLiteral("?!,"), QStringLiteral("fee"), false},
        {QStringLiteral("\"\u201C\u201D"), QStringLiteral("fee"), false},
        {QStringLiteral("fee"), QStringLiteral("--"), false},
        {QStringLiteral("7"), QStringLiteral("\u00E9t\u00E9"), true},
        {QStringLiteral("\"late fee\""), QStringLiteral("x"), true},
    };
    search().setQuery(QStringLiteral("before"));
    field().proximityButton()->click();
    for (const Case &test : cases) {
        const std::string name = (test.left + u'|' + test.right).toStdString();
        form()->leftField()->setText(test.left);
        form()->rightField()->setText(test.right);
        EXPECT_EQ(form()->searchButton()->isEnabled(), test.enabled) << name;
        // An enabled case would submit and close the form on Return, so only the disabled ones are
        // pressed.
        if (test.enabled)
            continue;
        // Return does not get past the disabled button either.
        QTest::keyClick(form()->rightField(), Qt::Key_Return);
        EXPECT_TRUE(form()->isVisible()) << name;
        EXPECT_EQ(search().query(), QStringLiteral("before")) << name;
    }
    form()->leftField()->setText(QStringLiteral("late"));
    form()->rightField()->setText(QStringLiteral("fee"));
    QTest::keyClick(form()->rightField(), Qt::Key_Return);
    EXPECT_FALSE(form()->isVisible());
    // The distance box was never touched here, so the query carries the form's starting distance
    // of 15.
    EXPECT_EQ(search().query(), QStringLiteral("late NEAR/15 fee"));
}

TEST_F(SearchFieldTest, ReturnSearchesAtOnceWithoutTheTypingPause)
{
    addDocument(QStringLiteral("Lease.txt"), QStringLiteral("The lease of the flat."));
    QTest::keyClicks(query(), QStringLiteral("lease"));
    EXPECT_EQ(search().query(), QStringLiteral("lease"));
    // Typing started exactly one wait, the typing pause, asking for 0.12.
    ASSERT_TRUE(waitUntil([&] { return m_wakes.pending() == 1; }));
    EXPECT_EQ(m_wakes.requested().constLast(), 0.12);

    // The test never ends the typing pause: only a search that skips it can commit.
    QTest::keyClick(query(), Qt::Key_Return);
    // The single added document matches, so the commit returns one result.
    ASSERT_TRUE(committedWithoutDebounce(QStringLiteral("lease"), QStringLiteral("search-submitted")));
    EXPECT_EQ(search().totalResultCount(), 1);
}

TEST_F(SearchFieldTest, EachModeHasItsPlaceholderLabelAndProximityButton)
{
    struct Case {
        SearchMode mode;
        QString placeholder;
        QString title;
        bool proximity;
    };
    // The cases switch to AI, back to Boolean and to AI again, so each direction of the switch is
    // checked.
    const std::vector<Case> cases {
        {SearchMode::ai, QStringLiteral("Ask about your indexed files in natural language"), QStringLiteral("AI"),
         false},
        {SearchMode::boolean, QStringLiteral("Search indexed files and emails"), QStringLiteral("Boolean"), true},
        {SearchMode::ai, QStringLiteral("Ask about your indexed files in natural language"), QStringLiteral("AI"),
         false},
    };
    // A fresh model starts in Boolean mode.
    EXPECT_EQ(query()->placeholderText(), QStringLiteral("Search indexed files and emails"));
    QStringList items;
    for (const QAction *action : field().modeMenu()->actions()) {
        items.append(action->text());
        EXPECT_FALSE(action->isCheckable()) << action->text().toStdString();
    }
    EXPECT_EQ(items, (QStringList {QStringLiteral("Boolean"), QStringLiteral("AI")}));
    // An open proximity form goes with its button.
    field().proximityButton()->click();
    ASSERT_TRUE(form()->isVisible());
    for (const Case &test : cases) {
        const std::string name = test.title.toStdString();
        chooseMode(test.mode);
        EXPECT_EQ(search().mode(), test.mode) << name;
        EXPECT_EQ(query()->placeholderText(), test.placeholder) << name;
        EXPECT_EQ(field().modeButton()->text(), test.title) << name;
        EXPECT_EQ(field().proximityButton()->isVisible(), test.proximity) << name;
        EXPECT_TRUE(field().divider()->isVisible()) << name;
        EXPECT_FALSE(form()->isVisible()) << name;
        // The form cannot be opened in AI mode.
        field().setShowsProximity(true);
        EXPECT_EQ(form()->isVisible(), test.proximity) << name;
        form()->close();
    }
}

TEST_F(SearchFieldTest, TheHistoryMenuListsWhatTheModelHolds)
{
    struct Saved {
        QString query;
        SearchMode mode;
    };
    struct Case {
        const char *name;
        QList<Saved> saved;
        QStringList history;
        QString query;
        QStringList entries;
    };
    const QString none = QStringLiteral("(No recent searches)");
    const QString separator = QStringLiteral("---");
    // A query of only spaces offers no Save item. Recent and saved entries list newest first:
    // "tax" was recorded last, so it comes above "R&D budget". Saved searches from every mode are
    // listed whatever the current mode is.
    const std::vector<Case> cases {
        {"nothing at all", {}, {}, QString(), {none}},
        {"a query of spaces", {}, {}, QStringLiteral("   "), {none}},
        {"a query", {}, {}, QStringLiteral("lease"), {QStringLiteral("Save Current Search"), separator, none}},
        {"history",
         {},
         {QStringLiteral("R&D budget"), QStringLiteral("tax")},
         QString(),
         {QStringLiteral("[Recent]"), QStringLiteral("tax"), QStringLiteral("R&D budget"), separator,
          QStringLiteral("Clear History")}},
        {"everything",
         {{QStringLiteral("invoices"), SearchMode::boolean}, {QStringLiteral("trips to Lisbon"), SearchMode::ai}},
         {QStringLiteral("tax")},
         QStringLiteral("lease"),
         {QStringLiteral("[Saved Searches]"), QStringLiteral("trips to Lisbon"), QStringLiteral("invoices"), separator,
          QStringLiteral("Save Current Search"), separator, QStringLiteral("[Recent]"), QStringLiteral("tax"),
          separator, QStringLiteral("Clear History")}},
        {"saved searches only",
         {{QStringLiteral("invoices"), SearchMode::boolean}},
         {},
         QString(),
         {QStringLiteral("[Saved Searches]"), QStringLiteral("invoices"), separator, none}},
    };
    for (const Case &test : cases) {
        // Each case starts from empty personal data, so no case inherits another's history or
        // saved searches.
        search().clearPersonalSearchData();
        for (const Saved &saved : test.saved) {
            search().setMode(saved.mode);
            search().setQuery(saved.query);
            search().saveCurrentSearch();
        }
        for (const QString &query : test.history)
            search().recordQuery(query);
        // The current search is set in Boolean mode after the saved ones, so Save Current Search
        // always refers to a Boolean query.
        search().setMode(SearchMode::boolean);
        search().setQuery(test.query);
        EXPECT_EQ(historyEntries(), test.entries) << test.name;
    }

    // A saved search shows the symbol of its mode.
    EXPECT_EQ(historyItem(QStringLiteral("trips to Lisbon")), nullptr);
    QAction *invoices = historyItem(QStringLiteral("invoices"));
    ASSERT_NE(invoices, nullptr);
    EXPECT_EQ(invoices->property("symbol").toString(), QStringLiteral("magnifyingglass"));
    EXPECT_FALSE(invoices->icon().isNull());
    search().setMode(SearchMode::ai);
    search().setQuery(QStringLiteral("trips to Lisbon"));
    search().saveCurrentSearch();
    QAction *trips = historyItem(QStringLiteral("trips to Lisbon"));
    ASSERT_NE(trips, nullptr);
    EXPECT_EQ(trips->property("symbol").toString(), QStringLiteral("sparkles"));
}

TEST_F(SearchFieldTest, TheHistoryMenuAppliesSavesAndClears)
{
    search().recordQuery(QStringLiteral("tax"));
    search().recordQuery(QStringLiteral("R&D budget"));
    search().setMode(SearchMode::ai);
    search().setQuery(QStringLiteral("trips to Lisbon"));

    // Saving twice in one mode keeps one, first; the other mode adds a second.
    historyItem(QStringLiteral("Save Current Search"))->trigger();
    search().setQuery(QStringLiteral("  trips to Lisbon "));
    historyItem(QStringLiteral("Save Current Search"))->trigger();
    ASSERT_EQ(search().savedSearches().size(), 1);
    // Switching through the menu keeps the query; the new save goes first, as the list is newest
    // first.
    chooseMode(SearchMode::boolean);
    historyItem(QStringLiteral("Save Current Search"))->trigger();
    ASSERT_EQ(search().savedSearches().size(), 2);
    EXPECT_EQ(search().savedSearches().first().mode, SearchMode::boolean);
    EXPECT_EQ(search().savedSearches().first().name, QStringLiteral("trips to Lisbon"));

    // A recent search is typed into the field for the person.
    historyItem(QStringLiteral("R&D budget"))->trigger();
    EXPECT_EQ(search().query(), QStringLiteral("R&D budget"));
    EXPECT_EQ(query()->text(), QStringLiteral("R&D budget"));

    // A saved search brings its mode back with its query.
    emit field().historyMenu()->aboutToShow();
    // Saved searches are told apart from recent ones by object name; the last is the oldest, the
    // AI one.
    QList<QAction *> saved;
    for (QAction *action : field().historyMenu()->actions()) {
        if (action->objectName() == QStringLiteral("savedSearch"))
            saved.append(action);
    }
    ASSERT_EQ(saved.size(), 2);
    saved.last()->trigger();
    EXPECT_EQ(search().mode(), SearchMode::ai);
    EXPECT_EQ(search().query(), QStringLiteral("trips to Lisbon"));
    EXPECT_EQ(field().modeButton()->text(), QStringLiteral("AI"));
    EXPECT_EQ(query()->text(), QStringLiteral("trips to Lisbon"));

    // History is stored under this preference key, and clearing removes the key entirely rather
    // than storing an empty list. Saved searches survive the clear.
    ASSERT_TRUE(m_preferences.dataValue(QStringLiteral("veltora.searchHistory")).has_value());
    historyItem(QStringLiteral("Clear History"))->trigger();
    EXPECT_TRUE(search().searchHistory().isEmpty());
    EXPECT_FALSE(m_preferences.dataValue(QStringLiteral("veltora.searchHistory")).has_value());
    EXPECT_EQ(search().savedSearches().size(), 2);
    EXPECT_TRUE(historyEntries().contains(QStringLiteral("(No recent searches)")));
    EXPECT_FALSE(historyEntries().contains(QStringLiteral("[Recent]")));
}

TEST_F(SearchFieldTest, TheCursorStaysWhileTheModelTakesTheTypedText)
{
    QTest::keyClicks(query(), QStringLiteral("leas"));
    // Typing "XY" at position 2 of "leas" gives "leXYas" with the cursor at 4; the round trip
    // through the model must not move it to the end.
    query()->setCursorPosition(2);
    QTest::keyClicks(query(), QStringLiteral("XY"));
    EXPECT_EQ(query()->text(), QStringLiteral("leXYas"));
    EXPECT_EQ(query()->cursorPosition(), 4);
    EXPECT_EQ(search().query(), QStringLiteral("leXYas"));

    // Another text from the model replaces the field's.
    search().setQuery(QStringLiteral("invoice"));
    EXPECT_EQ(query()->text(), QStringLiteral("invoice"));
}

TEST_F(SearchFieldTest, TheFocusFlagFollowsTheQueryFieldBothWays)
{
    QSignalSpy changes(&field(), &SearchFieldView::searchFieldFocusedChanged);
    // Focus starts away from the query field, so the first change of the flag is a real change.
    field().modeButton()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field().modeButton()->hasFocus(); }));
    EXPECT_FALSE(field().searchFieldFocused());

    field().setSearchFieldFocused(true);
    EXPECT_TRUE(waitUntil([&] { return query()->hasFocus(); }));
    EXPECT_TRUE(field().searchFieldFocused());
    ASSERT_FALSE(changes.isEmpty());
    EXPECT_EQ(changes.constLast().at(0).toBool(), true);

    field().modeButton()->setFocus();
    EXPECT_TRUE(waitUntil([&] { return !query()->hasFocus(); }));
    EXPECT_EQ(changes.constLast().at(0).toBool(), false);
    const qsizetype reported = changes.size();

    // Checked without waiting: both calls take effect at once, each emits a change, and the later
    // false wins.
    field().setSearchFieldFocused(true);
    field().setSearchFieldFocused(false);
    EXPECT_FALSE(query()->hasFocus());
    EXPECT_EQ(changes.size(), reported + 2);
}

}
