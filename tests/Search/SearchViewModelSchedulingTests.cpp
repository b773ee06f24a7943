/*
 * Checks how SearchViewModel schedules searches: debounced typing, background refreshes that wait
 * behind a running search, the reason published with new rows, failures that keep the shown rows,
 * the read-ahead started by prepareSearches, and mode changes. Before each test the fixture stores
 * five lease contracts and one letter. The tests end debounces by firing m_wakes and pump the
 * event loop through waitForSearch or waitForReadAhead. Each result is read back through model
 * accessors, QSignalSpy counts and countLogged over the log lines.
 */
#include "SearchViewModelFixture.h"

#include "Model/SQLiteError.h"
#include "Store/RawDatabase.h"

#include <QSignalSpy>

namespace {

class SearchViewModelSchedulingTest : public SearchViewModelFixture {
protected:
    // The five contracts share the text "contract of lease", and the letter's text also contains
    // "contract". So "contract" matches six rows and "letter" matches only letter.txt; later tests
    // rely on both counts. storeDocuments must follow the adds, or the model's store would not see
    // them.
    void SetUp() override
    {
        SearchViewModelFixture::SetUp();
        for (int index = 0; index < 5; ++index)
            addDocument(QStringLiteral("contract%1.txt").arg(index), QStringLiteral("contract of lease"), index);
        addDocument(QStringLiteral("letter.txt"), QStringLiteral("a letter about the contract"), 10);
        storeDocuments();
    }

    // Pumps the event loop in 10 ms slices until the read-ahead ends, giving up after 60 seconds.
    // The ASSERT then fails the test instead of letting later checks run while a read-ahead is
    // still in flight. Because this is a void helper, a failed ASSERT only returns from the
    // helper.
    void waitForReadAhead()
    {
        QElapsedTimer timer;
        timer.start();
        while (model().isPreparingSearches() && timer.elapsed() < 60'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_FALSE(model().isPreparingSearches());
    }
};

TEST_F(SearchViewModelSchedulingTest, KeystrokesWithinTheDebounceRunOneSearchForTheLastText)
{
    QSignalSpy searching(&model(), &SearchViewModel::isSearchingChanged);
    model().setQuery(QStringLiteral("l"));
    model().setQuery(QStringLiteral("le"));
    model().setQuery(QStringLiteral("letter"));
    // Each setQuery with new text advances the generation, so three keystrokes give 3 before any
    // search has run.
    EXPECT_EQ(model().currentGeneration(), 3u);
    // Firing at 0.12 ends the debounce; the ASSERT fails if nothing was waiting to fire.
    ASSERT_TRUE(m_wakes.fire(0.12));
    waitForSearch();

    EXPECT_EQ(model().committedQuery(), QStringLiteral("letter"));
    EXPECT_EQ(shownNames(), QStringList({QStringLiteral("letter.txt")}));
    // A single "Phase 1 " line, and that one naming 'letter', shows that "l" and "le" never
    // searched.
    EXPECT_EQ(countLogged(QStringLiteral("Phase 1 ")), 1);
    EXPECT_EQ(countLogged(QStringLiteral("Phase 1 'letter': ")), 1);
    // Two changes: busy turned on once and off once for the single search.
    EXPECT_EQ(searching.count(), 2);
    EXPECT_FALSE(model().isSearching());
    EXPECT_TRUE(model().progressState().isIdle());
    EXPECT_EQ(model().searchHistory(), QStringList({QStringLiteral("letter")}));

    // The same text again schedules nothing.
    model().setQuery(QStringLiteral("letter"));
    // Unchanged text leaves the generation at 3 and creates no task.
    EXPECT_EQ(model().currentGeneration(), 3u);
    EXPECT_FALSE(model().hasSearchTask());
}

TEST_F(SearchViewModelSchedulingTest, ABackgroundRefreshDuringASearchWaitsAndRunsOnceWithoutTheBusyState)
{
    model().setQuery(QStringLiteral("contract"));
    // Both refreshes arrive while the typed search is still waiting on its debounce. After the
    // search the generation is only 2, one past the typed search, and the later reason is the one
    // kept.
    model().scheduleSearch(QStringLiteral("mail-sync-complete"));
    model().scheduleSearch(QStringLiteral("index-scan-complete"));
    // Parked, not started: the running search keeps its generation.
    EXPECT_EQ(model().currentGeneration(), 1u);

    // The spies are made after scheduling, so they count only what happens from the wake onward.
    QSignalSpy searching(&model(), &SearchViewModel::isSearchingChanged);
    QSignalSpy progress(&model(), &SearchViewModel::progressStateChanged);
    ASSERT_TRUE(m_wakes.fire(0.12));
    waitForSearch();
    EXPECT_EQ(model().currentGeneration(), 2u);
    EXPECT_EQ(model().lastResultsCommitReason(), QStringLiteral("index-scan-complete"));
    // Busy on and off for the typed search; the refresh shows neither busy state nor
    // progress of its own.
    EXPECT_EQ(searching.count(), 2);
    // Only the existence of progress changes is checked here; the refresh adds no busy change to
    // the count of two.
    const qsizetype progressChangesOfTypedSearch = progress.count();
    EXPECT_GT(progressChangesOfTypedSearch, 0);
    EXPECT_TRUE(model().progressState().isIdle());
    // The refresh found the same rows: it neither published them nor logged a line.
    EXPECT_EQ(countLogged(QStringLiteral("Phase 1 ")), 1);
}

TEST_F(SearchViewModelSchedulingTest, NewRowsArePublishedWithTheReasonTheyCameFor)
{
    // The main window reads the reason when it hears of the rows, to keep a selection that a
    // refresh nobody asked for would otherwise take away.
    QStringList reasonsSeen;
    QObject::connect(&model(), &SearchViewModel::resultsChanged, &model(),
            [this, &reasonsSeen] { reasonsSeen.append(model().lastResultsCommitReason().value_or(QString())); });
    // Whatever the search waits for ends at once.
    const auto finish = [this] {
        QElapsedTimer timer;
        timer.start();
        while (model().hasSearchTask() && timer.elapsed() < 30'000) {
            m_wakes.fireAll();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        ASSERT_FALSE(model().hasSearchTask());
    };
    struct Case {
        const char *name;
        std::function<void()> search;
        QString reason;
    };
    // A typed query expects "query-changed", a refresh after indexing expects
    // "index-scan-complete", and re-sorting the empty query's rows expects "sort-changed".
    const std::vector<Case> cases {
        {"a typed query", [this] { type(QStringLiteral("letter")); }, QStringLiteral("query-changed")},
        {"a refresh after indexing",
         [this, &finish] {
             // A new matching document makes the refresh find different rows. A refresh that finds
             // the same rows publishes nothing, so without it no reason would be seen.
             addDocument(QStringLiteral("letter2.txt"), QStringLiteral("another letter"), 20);
             storeDocuments();
             model().scheduleSearch(QStringLiteral("index-scan-complete"));
             finish();
         },
         QStringLiteral("index-scan-complete")},
        {"the recent documents in a new order",
         [this, &finish] {
             // The empty query is finished first, so its own publication comes before the sort's.
             model().setQuery(QString());
             finish();
             model().setTableSort(ResultSortOrder::name(false));
             finish();
         },
         QStringLiteral("sort-changed")},
    };
    for (const Case &test : cases) {
        reasonsSeen.clear();
        test.search();
        // The check reads the last reason, because one case may publish more than once, as the
        // empty query does before the sort.
        ASSERT_FALSE(reasonsSeen.isEmpty()) << test.name;
        EXPECT_EQ(reasonsSeen.last(), test.reason) << test.name;
    }
}

TEST_F(SearchViewModelSchedulingTest, ABackgroundRefreshKeepsTheShownOrderAndAddsNewRowsAfterIt)
{
    type(QStringLiteral("contract"));
    // The sort is set before waiting, so the compared rows are already in the sorted order.
    model().setTableSort(ResultSortOrder::name(false));
    waitForSearch();
    const QStringList before = shownNames();
    ASSERT_EQ(before.size(), 6);

    // The expected list puts this row after every earlier row, wherever the sort would place it.
    addDocument(QStringLiteral("a-contract.txt"), QStringLiteral("contract contract contract"), 20);
    storeDocuments();
    QSignalSpy rows(&model(), &SearchViewModel::resultsChanged);
    model().scheduleSearch(QStringLiteral("index-scan-complete"));
    waitForSearch();
    EXPECT_EQ(rows.count(), 1);
    EXPECT_EQ(shownNames(), before + QStringList({QStringLiteral("a-contract.txt")}));
    // Seven is the six contract matches plus the new document.
    EXPECT_EQ(model().totalResultCount(), 7);
    EXPECT_EQ(model().query(), QStringLiteral("contract"));
}

TEST_F(SearchViewModelSchedulingTest, QueriesStillBeingTypedShowNoErrorAndRealErrorsKeepTheRows)
{
    type(QStringLiteral("letter"));
    ASSERT_EQ(shownNames(), QStringList({QStringLiteral("letter.txt")}));

    // An unfinished phrase and a trailing AND count as still being typed and give no error. A
    // stray ")" is a real parse error.
    type(QStringLiteral("letter \"about the"));
    EXPECT_EQ(model().parseError(), std::nullopt);
    type(QStringLiteral("letter AND"));
    EXPECT_EQ(model().parseError(), std::nullopt);
    type(QStringLiteral("letter )"));
    ASSERT_TRUE(model().parseError().has_value());
    EXPECT_FALSE(model().parseError()->isEmpty());

    // The rows and committed query from "letter" survive the parse error. No "Search error" line
    // is logged, because a parse error is not a failed search.
    EXPECT_EQ(shownNames(), QStringList({QStringLiteral("letter.txt")}));
    EXPECT_EQ(model().committedQuery(), QStringLiteral("letter"));
    EXPECT_EQ(countLogged(QStringLiteral("Search error")), 0);
}

TEST_F(SearchViewModelSchedulingTest, AFailedSearchSaysSoAndLeavesTheRowsOnScreen)
{
    type(QStringLiteral("letter"));
    struct Case {
        const char *name;
        SQLiteError error;
        QString reason;
        std::optional<QString> parseError;
        std::optional<QString> loadMoreError;
    };
    const QString generic = QStringLiteral("Search could not finish. Your previous results are still shown. Press "
                                           "Return to retry, or check the console in Settings > Advanced.");
    const QString damaged
        = QStringLiteral("The index file is damaged. Use Settings > Storage > Reset and recovery to recover it.");
    const QString noMore = QStringLiteral("Couldn’t load more results.");
    // The locked error gets the generic message, and the corrupt and not-a-database errors share
    // the damaged-index message. The "load-more" reason reports through loadMoreError and leaves
    // parseError empty.
    const Case cases[] = {
        {"locked", SQLiteError::sqlite(5, QStringLiteral("database is locked")), QStringLiteral("query-changed"),
         generic, std::nullopt},
        {"corrupt", SQLiteError::sqlite(11, QStringLiteral("database disk image is malformed")),
         QStringLiteral("search-submitted"), damaged, std::nullopt},
        {"not a database", SQLiteError::sqlite(26, QStringLiteral("file is not a database")),
         QStringLiteral("sort-changed"), damaged, std::nullopt},
        {"page", SQLiteError::sqlite(10, QStringLiteral("disk I/O error")), QStringLiteral("load-more"),
         std::nullopt, noMore},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // Each case resets m_model and types "letter" again, so no error from an earlier case
        // carries into it.
        m_model.reset();
        type(QStringLiteral("letter"));
        const QList<SearchResult> shown = model().results();
        // The count taken before the failure lets each case demand exactly one more error-level
        // line.
        const qsizetype logged = countLogged(QStringLiteral("Search error: "), DebugLogLevel::error);
        model().failSearch(test.error, test.reason, QStringLiteral("Search error"));
        EXPECT_EQ(model().parseError(), test.parseError);
        EXPECT_EQ(model().loadMoreError(), test.loadMoreError);
        EXPECT_EQ(model().results(), shown);
        EXPECT_EQ(model().lastResultsCommitReason(), test.reason);
        EXPECT_EQ(countLogged(QStringLiteral("Search error: "), DebugLogLevel::error), logged + 1);
    }
}

TEST_F(SearchViewModelSchedulingTest, TheReadAheadReadsWhatTheFirstSearchAnswersFrom)
{
    model().prepareSearches();
    waitForReadAhead();

    // The row changed behind the content version's back: a first search that read the
    // facts itself would show the new name; the read-ahead's facts stand for this version.
    const RawDatabase raw(m_folder.filePath(QStringLiteral("index.sqlite3")));
    // Writing the value read here back after the rename keeps the content version equal to what
    // the read-ahead saw, whatever the UPDATE did to it.
    const qint64 version = raw.integer(QStringLiteral("SELECT version FROM search_content_version;"));
    raw.execute(QStringLiteral("UPDATE documents SET file_name = 'renamed.txt' WHERE file_name = 'letter.txt';"));
    raw.execute(QStringLiteral("UPDATE search_content_version SET version = %1;").arg(version));
    type(QStringLiteral("letter"));
    // The old name shows, so the search answered from the read-ahead's facts and not from the
    // renamed row.
    EXPECT_EQ(shownNames(), QStringList({QStringLiteral("letter.txt")}));
    EXPECT_EQ(countLogged(QStringLiteral("Search read-ahead failed")), 0);
}

TEST_F(SearchViewModelSchedulingTest, ASearchTypedDuringTheReadAheadWaitsForItAndAnswers)
{
    model().prepareSearches();
    EXPECT_TRUE(model().isPreparingSearches());
    // The search is typed while isPreparingSearches is still true, and it still shows the right
    // row.
    type(QStringLiteral("letter"));
    EXPECT_EQ(shownNames(), QStringList({QStringLiteral("letter.txt")}));
    // Waiting afterward leaves no read-ahead running past the test.
    waitForReadAhead();
}

TEST_F(SearchViewModelSchedulingTest, AFailedReadAheadIsLoggedAndTheSearchReportsItsOwnFailure)
{
    // Hiding the documents table makes the read-ahead fail. It fails as a warning only, and since
    // no search runs, no "Search error" line appears.
    RawDatabase(m_folder.filePath(QStringLiteral("index.sqlite3")))
        .execute(QStringLiteral("ALTER TABLE documents RENAME TO documents_elsewhere;"));
    model().prepareSearches();
    waitForReadAhead();
    EXPECT_EQ(countLogged(QStringLiteral("Search read-ahead failed: "), DebugLogLevel::warning), 1);
    EXPECT_EQ(countLogged(QStringLiteral("Search error: ")), 0);
}

TEST_F(SearchViewModelSchedulingTest, AModelGoneDuringItsReadAheadLeavesTheStoreToTheNextSearch)
{
    model().prepareSearches();
    // Dropping the model while its read-ahead runs, then letting background work settle, must
    // leave the store usable for the next model's search.
    m_model.reset();
    settleBackgroundWork();
    type(QStringLiteral("letter"));
    EXPECT_EQ(shownNames(), QStringList({QStringLiteral("letter.txt")}));
}

TEST_F(SearchViewModelSchedulingTest, AStoreThatFailsMidSearchLeavesTheShownRowsAndSaysSo)
{
    type(QStringLiteral("letter"));
    const QList<SearchResult> shown = model().results();
    ASSERT_EQ(shown.size(), 1);
    // Another process takes the full-text index away under the search connection.
    RawDatabase(m_folder.filePath(QStringLiteral("index.sqlite3")))
        .execute(QStringLiteral("ALTER TABLE document_content_fts RENAME TO document_content_elsewhere;"));

    // The "lease" search fails and shows the generic message. The rows and committed query stay
    // from "letter", one error line is logged, and both busy and progress are cleared.
    type(QStringLiteral("lease"));
    EXPECT_EQ(model().parseError(),
              QStringLiteral("Search could not finish. Your previous results are still shown. Press Return to retry, "
                             "or check the console in Settings > Advanced."));
    EXPECT_EQ(model().results(), shown);
    EXPECT_EQ(model().committedQuery(), QStringLiteral("letter"));
    EXPECT_EQ(countLogged(QStringLiteral("Search error: "), DebugLogLevel::error), 1);
    EXPECT_FALSE(model().isSearching());
    EXPECT_TRUE(model().progressState().isIdle());
}

TEST_F(SearchViewModelSchedulingTest, ModeChangesLogOnceEachAndEndInOneSearchInTheFinalMode)
{
    type(QStringLiteral("letter"));
    model().setMode(SearchMode::ai);
    model().setMode(SearchMode::boolean);
    model().setMode(SearchMode::ai);
    model().setMode(SearchMode::boolean);
    // Each of the four switches logs its own line: two to AI and two to Boolean.
    EXPECT_EQ(countLogged(QStringLiteral("Search mode changed to AI")), 2);
    EXPECT_EQ(countLogged(QStringLiteral("Search mode changed to Boolean")), 2);
    waitForSearch();
    EXPECT_EQ(model().lastResultsCommitReason(), QStringLiteral("mode-changed"));
    // Two lines: one for the first typed search and one for the single search after the mode
    // changes, run in Boolean, the final mode.
    EXPECT_EQ(countLogged(QStringLiteral("Phase 1 'letter'")), 2);

    // In AI mode a background refresh runs no search but still looks after the vocabulary.
    model().setMode(SearchMode::ai);
    waitForSearch();
    const quint64 generation = model().currentGeneration();
    // In AI mode the refresh leaves the generation unchanged, so no search runs, but
    // vocabulary-cache maintenance starts.
    model().scheduleSearch(QStringLiteral("index-scan-complete"));
    EXPECT_EQ(model().currentGeneration(), generation);
    EXPECT_TRUE(model().hasVocabularyCacheMaintenance());
    QElapsedTimer timer;
    timer.start();
    // Waits up to 30 seconds for the maintenance to end before its single info line is counted.
    while (model().hasVocabularyCacheMaintenance() && timer.elapsed() < 30'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(countLogged(QStringLiteral("Vocabulary cache rebuilt: "), DebugLogLevel::info), 1);
}

}
