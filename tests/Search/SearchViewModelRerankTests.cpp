/*
 * Checks re-ranking of keyword results by meaning, using a scripted embedding provider handed to
 * the model through ChosenProvider, and checks the static preservingStrongTitles order. After a
 * keyword search commits, the model waits, then asks the provider for vectors and reorders the
 * shown rows. rerank() ends that wait with fire(0.3) and runs the event loop until
 * isRerankingByMeaning is false. The tests cover the remembered order, a re-rank that ends after a
 * refresh, plans left unranked, cancellation by typing, and a failing provider.
 */
#include "SearchViewModelFixture.h"

#include "../Semantic/ScriptedEmbeddingProvider.h"

#include "App/Semantic/EmbeddingProviderResolving.h"
#include "Model/MaroviError.h"
#include "Query/SearchRelevance.h"

#include <limits>

namespace {

// The resolver at the seam: the provider it has already chosen, or none.
class ChosenProvider : public EmbeddingProviderResolving {
public:
    // Returns the same provider from the coroutine and from the plain accessor, and invalidate
    // changes nothing. So the model sees one provider for the whole test.
    explicit ChosenProvider(std::shared_ptr<EmbeddingProviding> provider)
        : m_provider(std::move(provider))
    {
    }
    QCoro::Task<std::shared_ptr<EmbeddingProviding>> currentProvider(CancellationToken) override
    {
        co_return m_provider;
    }
    std::shared_ptr<EmbeddingProviding> resolvedProvider() const override { return m_provider; }
    void invalidate() override {}

private:
    std::shared_ptr<EmbeddingProviding> m_provider;
};

// Orders are compared by id alone, so a changed snippet or rank does not count as a new order.
QList<qint64> idsOf(const QList<SearchResult> &rows)
{
    QList<qint64> ids;
    for (const SearchResult &row : rows)
        ids.append(row.id);
    return ids;
}

// Six leases whose keyword order (the most mentions first) runs against their meaning
// (the scripted provider scores "weight N" higher for a larger N).
class SearchViewModelRerankTest : public SearchViewModelFixture {
protected:
    void SetUp() override
    {
        SearchViewModelFixture::SetUp();
        for (int index = 0; index < 6; ++index) {
            // Document N holds N in its text and 7 - N mentions of "lease": document0 has seven
            // and document5 has two. So keyword order runs from 0 to 5, while the provider prefers
            // 5.
            QString text = QStringLiteral("weight %1 of this lease").arg(index);
            for (int mention = 0; mention < 6 - index; ++mention)
                text += QStringLiteral(" lease");
            addDocument(QStringLiteral("document%1.txt").arg(index), text, index);
        }
        // notes.txt also matches "lease" but holds no "weight". That gives seven rows for "lease"
        // and six for the NEAR query.
        addDocument(QStringLiteral("notes.txt"), QStringLiteral("lease lease"), 9);
        storeDocuments();
        // Set before model() first builds the model, which takes the resolver at construction.
        m_embeddingProviderResolver = std::make_shared<ChosenProvider>(m_provider);
    }

    // Ends the re-rank's wait and lets it run to its end.
    void rerank()
    {
        ASSERT_TRUE(m_wakes.fire(0.3));
        QElapsedTimer timer;
        timer.start();
        while (model().isRerankingByMeaning() && timer.elapsed() < 30'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_FALSE(model().isRerankingByMeaning());
    }

    std::shared_ptr<ScriptedEmbeddingProvider> m_provider = std::make_shared<ScriptedEmbeddingProvider>();
};

TEST_F(SearchViewModelRerankTest, APageIsReorderedByMeaningAndTheSameAnswerLaterTakesTheRememberedOrder)
{
    type(QStringLiteral("lease"));
    const QList<qint64> keywordOrder = idsOf(model().results());
    ASSERT_EQ(keywordOrder.size(), 7);
    // isRefining is true between the keyword commit and the end of the re-rank.
    EXPECT_TRUE(model().isRefining());
    rerank();
    EXPECT_FALSE(model().isRefining());
    EXPECT_EQ(countLogged(QStringLiteral("Deep re-rank (scripted/weights-v1): 7/7 docs covered, "),
                          DebugLogLevel::info),
              1);
    const QList<qint64> meaningOrder = idsOf(model().results());
    EXPECT_NE(meaningOrder, keywordOrder);
    QList<qint64> sortedMeaning = meaningOrder;
    QList<qint64> sortedKeyword = keywordOrder;
    std::sort(sortedMeaning.begin(), sortedMeaning.end());
    std::sort(sortedKeyword.begin(), sortedKeyword.end());
    EXPECT_EQ(sortedMeaning, sortedKeyword);

    // A refresh that commits the same files leaves the re-ranked order on screen.
    model().scheduleSearch(QStringLiteral("index-scan-complete"));
    waitForSearch();
    EXPECT_EQ(idsOf(model().results()), meaningOrder);

    // The same query with the same files again: the remembered order at once, no new
    // re-rank, no refining state.
    type(QStringLiteral("weight"));
    // Typing another query and then going back gives the remembered order at once, with only the
    // first re-rank logged.
    type(QStringLiteral("lease"));
    EXPECT_EQ(idsOf(model().results()), meaningOrder);
    EXPECT_FALSE(model().isRefining());
    EXPECT_FALSE(model().isRerankingByMeaning());
    EXPECT_EQ(countLogged(QStringLiteral("Deep re-rank (")), 1);
    // Ranks follow the places.
    for (qsizetype index = 1; index < model().results().size(); ++index)
        EXPECT_LT(*model().results()[index - 1].rank, *model().results()[index].rank);
}

TEST_F(SearchViewModelRerankTest, AFinishedRerankOrdersTheRowsOnScreenNotTheOnesItStartedFrom)
{
    type(QStringLiteral("lease"));
    // holdQuery keeps the provider waiting after it records the query, until release() is called.
    // So the refresh below lands in the middle of the re-rank.
    m_provider->holdQuery = true;
    ASSERT_TRUE(m_wakes.fire(0.3));
    QElapsedTimer timer;
    timer.start();
    while (m_provider->queries.isEmpty() && timer.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_FALSE(m_provider->queries.isEmpty()) << "the re-rank never asked for the query's vector";

    // Meanwhile one document's text changes and a refresh commits the same files anew.
    addDocument(QStringLiteral("document3.txt"), QStringLiteral("weight 3 of this lease, revised"), 3);
    storeDocuments();
    model().scheduleSearch(QStringLiteral("index-scan-complete"));
    waitForSearch();
    const auto revised = [this] {
        for (const SearchResult &row : model().results()) {
            if (row.fileName == QStringLiteral("document3.txt"))
                return row.snippet;
        }
        return QString();
    };
    const QString refreshedSnippet = revised();
    ASSERT_TRUE(refreshedSnippet.contains(QStringLiteral("revised")));

    m_provider->release();
    timer.restart();
    while (model().isRerankingByMeaning() && timer.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_FALSE(model().isRerankingByMeaning()) << "the re-rank did not end";
    EXPECT_EQ(countLogged(QStringLiteral("Deep re-rank (scripted/weights-v1): 7/7")), 1);
    // The snippet is still the revised one: the finished re-rank reordered the rows on screen
    // instead of restoring the rows it started from.
    EXPECT_EQ(revised(), refreshedSnippet);
}

TEST_F(SearchViewModelRerankTest, OnlyARelevanceOrderedPlanOfEnoughFileResultsIsReranked)
{
    struct Case {
        const char *name;
        QString query;
        std::function<void(SearchViewModel &)> setUp;
        qsizetype rows;
    };
    // Re-ranking needs a relevance-ordered plan. None of these cases gets one: the preference off,
    // a name sort, a NEAR query (six rows, since notes.txt has no "weight"), a mail-only query
    // with no file rows, and a plan of three file results. Each leaves the order as committed.
    const Case cases[] = {
        {"switched off", QStringLiteral("lease"),
         [this](SearchViewModel &) { m_preferences.setBool(QStringLiteral("veltora.semanticRerank"), false); }, 7},
        {"sorted by name", QStringLiteral("lease"),
         [this](SearchViewModel &model) {
             model.setTableSort(ResultSortOrder::name(true));
             waitForSearch();
         },
         7},
        {"proximity", QStringLiteral("weight NEAR/3 lease"), {}, 6},
        {"mail only", QStringLiteral("from:anna lease"), {}, 0},
        {"three file results", QStringLiteral("weight AND (0 OR 1 OR 2)"), {}, 3},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        m_model.reset();
        // Removing the preference before each case restores the default, so only the first case
        // has re-ranking off.
        m_preferences.removeValue(QStringLiteral("veltora.semanticRerank"));
        if (test.setUp)
            test.setUp(model());
        type(test.query);
        EXPECT_EQ(model().results().size(), test.rows);
        EXPECT_FALSE(model().isRefining());
        EXPECT_FALSE(model().isRerankingByMeaning());
    }
    EXPECT_EQ(countLogged(QStringLiteral("Deep re-rank (")), 0);
}

TEST_F(SearchViewModelRerankTest, TypingDuringTheWaitCancelsTheRerankAndFailuresAreLoggedOnce)
{
    type(QStringLiteral("lease"));
    EXPECT_TRUE(model().isRefining());
    // Editing the query ends the refining state at once, before the new debounce ends, and the
    // pending re-rank never logs.
    model().setQuery(QStringLiteral("leas"));
    EXPECT_FALSE(model().isRefining());
    ASSERT_TRUE(m_wakes.fire(0.12));
    waitForSearch();
    EXPECT_EQ(countLogged(QStringLiteral("Deep re-rank (")), 0);

    // From here on, every query-vector request throws this error.
    m_provider->queryError = std::make_exception_ptr(MaroviError(QStringLiteral("The model is not loaded.")));
    type(QStringLiteral("lease"));
    rerank();
    type(QStringLiteral("lease OR notes"));
    rerank();
    // The failure is warned once across both re-ranks, while each re-rank logs its own coverage
    // line of zero documents.
    EXPECT_EQ(countLogged(QStringLiteral("Semantic ranking unavailable: The model is not loaded."),
                          DebugLogLevel::warning),
              1);
    EXPECT_EQ(countLogged(QStringLiteral("Deep re-rank (scripted/weights-v1): 0/")), 2);
    EXPECT_FALSE(model().isRefining());
}

// A title score of 1000 or more counts as strong. Strong rows must come first, in non-increasing
// score order, and the rest keep their input order. That order is checked through ids assigned 1
// to 5 in input order.
TEST(SearchViewModelStrongTitles, StrongTitlesLeadInScoreOrderAndTheRestKeepTheirOrder)
{
    const QStringList terms {QStringLiteral("lease"), QStringLiteral("agreement")};
    QList<SearchResult> rows;
    for (const QString &name : {QStringLiteral("notes.txt"), QStringLiteral("lease.txt"),
                                QStringLiteral("lease agreement.pdf"), QStringLiteral("memo.txt"),
                                QStringLiteral("Lease Agreement.docx")}) {
        SearchResult row;
        row.id = rows.size() + 1;
        row.fileName = name;
        rows.append(row);
    }
    const QList<SearchResult> ordered = SearchViewModel::preservingStrongTitles(rows, terms);
    ASSERT_EQ(ordered.size(), rows.size());
    bool weakSeen = false;
    int previousStrong = std::numeric_limits<int>::max();
    QList<qint64> weakIDs;
    for (const SearchResult &row : ordered) {
        const int score = SearchRelevance::titleScore(row.fileName, terms);
        if (score >= 1000) {
            EXPECT_FALSE(weakSeen) << row.fileName.toStdString();
            EXPECT_LE(score, previousStrong);
            previousStrong = score;
        } else {
            weakSeen = true;
            weakIDs.append(row.id);
        }
    }
    EXPECT_TRUE(std::is_sorted(weakIDs.begin(), weakIDs.end()));
    EXPECT_GE(SearchRelevance::titleScore(QStringLiteral("lease agreement.pdf"), terms), 1000);
}

}
