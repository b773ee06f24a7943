/*
 * Checks paging, sorting, filtering and the file-name fallback of the search model over 451
 * documents: 450 text files that all contain "motion", and one PDF that does not. Results come in
 * pages of 200. loadMoreResults raises currentLimit by 200 and runs a search that keeps the shown
 * rows in place, while currentGeneration shows which setting changes schedule a new search.
 */
#include "SearchViewModelFixture.h"

#include "Model/FileTypeGroup.h"
#include "Model/SQLiteError.h"

#include <QSignalSpy>

namespace {

// 450 documents that all hold "motion", with dates that make the recent list's order
// different from the name order.
class SearchViewModelPagingTest : public SearchViewModelFixture {
protected:
    void SetUp() override
    {
        SearchViewModelFixture::SetUp();
        for (int index = 0; index < 450; ++index) {
            // The date offset (index * 7) % 450 gives each file a distinct offset from 0 to 449,
            // since 7 and 450 share no factor. For example, motion064 gets 448 and motion065 gets
            // 5, so recent order differs from name order.
            addDocument(QStringLiteral("motion%1.txt").arg(index, 3, 10, QChar(u'0')),
                        QStringLiteral("motion to dismiss number %1").arg(index), (index * 7) % 450);
        }
        // Offset 500 makes the PDF the newest document, so it heads the recent list.
        addDocument(QStringLiteral("budget-report.pdf"), QStringLiteral("quarterly figures"), 500);
        storeDocuments();
    }
};

TEST_F(SearchViewModelPagingTest, AnEmptyQueryListsRecentDocumentsAndPagesThemInPlace)
{
    model().scheduleSearch(QStringLiteral("app-start"));
    waitForSearch();
    EXPECT_EQ(model().results().size(), 200);
    EXPECT_EQ(model().totalResultCount(), 451);
    EXPECT_EQ(model().results().front().fileName, QStringLiteral("budget-report.pdf"));
    EXPECT_EQ(countLogged(QStringLiteral("Loaded 200 of 451 recent indexed items (0 mail)")), 1);
    EXPECT_EQ(model().fileTypeFacetCounts().value(QStringLiteral("TXT")), 450);
    EXPECT_EQ(model().availableFileTypes(), QStringList({QStringLiteral("PDF"), QStringLiteral("TXT")}));

    const QList<SearchResult> firstPage = model().results();
    QSignalSpy loading(&model(), &SearchViewModel::isLoadingMoreChanged);
    model().loadMoreResults();
    EXPECT_TRUE(model().isLoadingMore());
    // A second request while the page loads does nothing.
    model().loadMoreResults();
    // The limit stays 400 rather than 600, and the loading flag emits twice, once on and once off.
    EXPECT_EQ(model().currentLimit(), 400);
    waitForSearch();
    EXPECT_FALSE(model().isLoadingMore());
    EXPECT_EQ(loading.count(), 2);
    ASSERT_EQ(model().results().size(), 400);
    // The first 200 rows come back unchanged, and the new page is appended behind them.
    EXPECT_EQ(model().results().first(200), firstPage);
    EXPECT_EQ(countLogged(QStringLiteral("Loaded 400 of 451 recent indexed items (0 mail)")), 1);

    // A page that fails is taken back, and says so.
    model().failSearch(SQLiteError::sqlite(10, QStringLiteral("disk I/O error")), QStringLiteral("load-more"),
                       QStringLiteral("Search refresh failed"));
    EXPECT_EQ(model().currentLimit(), 200);
    EXPECT_EQ(model().loadMoreError(), QStringLiteral("Couldn’t load more results."));
    model().failSearch(SQLiteError::sqlite(10, QStringLiteral("disk I/O error")), QStringLiteral("load-more"),
                       QStringLiteral("Search refresh failed"));
    EXPECT_EQ(model().currentLimit(), 200);
    // Any other foreground search clears the page's error.
    model().scheduleSearch(QStringLiteral("search-submitted"));
    EXPECT_EQ(model().loadMoreError(), std::nullopt);
    waitForSearch();
}

TEST_F(SearchViewModelPagingTest, LoadMoreKeepsTheRankedRowsWhereTheyAre)
{
    type(QStringLiteral("motion"));
    ASSERT_EQ(model().results().size(), 200);
    EXPECT_EQ(model().totalResultCount(), 450);
    const QList<SearchResult> firstPage = model().results();
    model().loadMoreResults();
    waitForSearch();
    ASSERT_EQ(model().results().size(), 400);
    EXPECT_EQ(model().results().first(200), firstPage);
    // One phase-1 log line is written per search run: one for the typed search and one for the
    // page load.
    EXPECT_EQ(countLogged(QStringLiteral("Phase 1 'motion': ")), 2);
    // The history holds the typed search once; the page load added nothing.
    EXPECT_EQ(model().searchHistory(), QStringList({QStringLiteral("motion")}));

    model().loadMoreResults();
    waitForSearch();
    EXPECT_EQ(model().results().size(), 450);
    // Everything is shown: nothing more to load, and nothing changes.
    model().loadMoreResults();
    // With 450 of 450 shown, the call leaves the limit at 600 and starts no search.
    EXPECT_EQ(model().currentLimit(), 600);
    EXPECT_FALSE(model().hasSearchTask());
}

TEST_F(SearchViewModelPagingTest, SortingNarrowingAndFileTypesScheduleOnlyRealChanges)
{
    type(QStringLiteral("motion"));
    model().loadMoreResults();
    waitForSearch();
    const quint64 generation = model().currentGeneration();

    model().setTableSort(ResultSortOrder::name(false));
    // Repeating the same sort schedules nothing, and the sort keeps the loaded limit of 400.
    // name(false) puts motion449 first.
    model().setTableSort(ResultSortOrder::name(false));
    EXPECT_EQ(model().currentGeneration(), generation + 1);
    waitForSearch();
    EXPECT_EQ(model().currentLimit(), 400);
    ASSERT_EQ(model().results().size(), 400);
    EXPECT_EQ(model().results().front().fileName, QStringLiteral("motion449.txt"));

    SearchResultFilters excludedOnly;
    excludedOnly.excludedFileTypes = {QStringLiteral("txt")};
    // Changing only excludedFileTypes schedules no search.
    model().updateResultFilters(excludedOnly);
    EXPECT_EQ(model().currentGeneration(), generation + 1);

    SearchResultFilters dated;
    dated.dateFrom = baseTime + 400;
    // A date filter resets the limit to one page at once. Only offsets 400 to 449 pass, which is
    // 50 files, and the PDF at 500 does not contain "motion".
    model().updateResultFilters(dated);
    EXPECT_EQ(model().currentLimit(), 200);
    waitForSearch();
    EXPECT_EQ(model().totalResultCount(), 50);
    EXPECT_EQ(model().lastResultsCommitReason(), QStringLiteral("filters-changed"));

    const QSet<QString> documentsOnly = extensions(FileTypeGroup::documents);
    model().setEnabledFileTypes(documentsOnly);
    model().setEnabledFileTypes(documentsOnly);
    waitForSearch();
    EXPECT_EQ(model().currentGeneration(), generation + 4);
    EXPECT_TRUE(model().disabledFileTypes().contains(QStringLiteral("txt")));
    EXPECT_FALSE(model().disabledFileTypes().contains(QStringLiteral("pdf")));
    // The disabled types hold "txt" once and are in sorted order. With text files disabled,
    // nothing matches.
    EXPECT_EQ(model().disabledFileTypes().count(QStringLiteral("txt")), 1);
    QStringList ordered = model().disabledFileTypes();
    std::sort(ordered.begin(), ordered.end());
    EXPECT_EQ(model().disabledFileTypes(), ordered);
    EXPECT_EQ(model().totalResultCount(), 0);
}

TEST_F(SearchViewModelPagingTest, FileNamesAnswerWhenTheTextHasNoMatch)
{
    // Names are in the full-text index as words; a part of a word is found by name only.
    type(QStringLiteral("dget"));
    // "dget" is no word in the full-text index, so the fallback finds it inside
    // "budget-report.pdf" and logs that at info level.
    EXPECT_EQ(shownNames(), QStringList({QStringLiteral("budget-report.pdf")}));
    EXPECT_EQ(model().totalResultCount(), 1);
    EXPECT_EQ(model().availableFileTypes(), QStringList({QStringLiteral("PDF")}));
    EXPECT_EQ(countLogged(QStringLiteral("FTS returned 0 results; found 1 by filename for terms [dget]"),
                          DebugLogLevel::info),
              1);

    // A query of operators alone lists the documents under its path terms.
    type(QStringLiteral("in:Documents"));
    // With no text terms, the path operator lists all 451 documents without another fallback log
    // line.
    EXPECT_EQ(model().totalResultCount(), 451);
    EXPECT_EQ(countLogged(QStringLiteral("FTS returned 0")), 1);
    // Noise words alone do the same.
    type(QStringLiteral("the and of"));
    EXPECT_EQ(model().totalResultCount(), 451);
    EXPECT_TRUE(model().activeHighlightTerms().isEmpty());
}

}
