/*
 * Tests SemanticReranker against a real SQLite index, the scripted provider and a clock the test
 * sets. They cover which keyword results are candidates (the first 48, and none for a single
 * result or an empty query), the fusion of keyword and meaning positions by reciprocal ranks, the
 * reuse of passage vectors stored per provider identifier and text hash, how failures of the query
 * or passage embedding turn into outcomes, and how an expired time budget hands unembedded
 * passages back as pending chunks. The last test checks positional rank reassignment on its own.
 */
#include "SemanticRerankFixture.h"

#include "App/AI/OllamaClientError.h"
#include "Model/QtPrinters.h"
#include "Support/CancellationSource.h"

#include <cmath>
#include <limits>

using namespace std::chrono_literals;

namespace {

using SemanticReranking = SemanticRerankFixture;

TEST_F(SemanticReranking, LeavesShortListsAndEmptyQueriesAlone)
{
    const QList<SearchResult> one = storeDocuments({{QStringLiteral("a.txt"), weighted(1)}});
    const SemanticRerankOutcome single = rerank(QStringLiteral("lease"), one);
    // An outcome lists results, candidate count, covered count, pending chunks and failure
    // message; a single result is left in place without any provider call.
    EXPECT_EQ(single, (SemanticRerankOutcome{one, 1, 0, {}, std::nullopt}));

    QList<Document> documents;
    for (int i = 0; i < 10; ++i)
        documents.append({QStringLiteral("d%1.txt").arg(i), weighted(i)});
    const QList<SearchResult> ten = storeDocuments(documents);
    // An empty query leaves ten results alone too, still counting all ten as candidates.
    EXPECT_EQ(rerank(QString(), ten), (SemanticRerankOutcome{ten, 10, 0, {}, std::nullopt}));

    EXPECT_TRUE(m_provider->queries.isEmpty());
    EXPECT_TRUE(m_provider->embedCalls.isEmpty());
}

TEST_F(SemanticReranking, FusesKeywordAndMeaningOrdersByReciprocalRanks)
{
    // The query vector is (0, 1); stored vectors at these angles score 0.9 and 0.5.
    const std::vector<float> close {std::sqrt(1 - 0.81f), 0.9f};
    // Both vectors have unit length (0.19 + 0.81 = 1 and 0.75 + 0.25 = 1), so each score against
    // (0, 1) is the second component.
    const std::vector<float> farther {std::sqrt(0.75f), 0.5f};
    // B.txt has empty text, so it has no passage and can get no vector.
    const QList<SearchResult> results = storeDocuments({{QStringLiteral("A.txt"), QStringLiteral("alpha text")},
                                                        {QStringLiteral("B.txt"), QString()},
                                                        {QStringLiteral("C.txt"), QStringLiteral("gamma text")}});
    storeVectors(results[0].id, QStringLiteral("alpha text"), farther, m_provider->identifier());
    storeVectors(results[2].id, QStringLiteral("gamma text"), close, m_provider->identifier());

    // F(A) = 1/61 + 1/62 beats F(C) = 1/63 + 1/61; B has no vector and keeps only 1/62.
    const SemanticRerankOutcome outcome = rerank(QStringLiteral("lease"), results);
    EXPECT_EQ(names(outcome.results), (QStringList{"A.txt", "C.txt", "B.txt"}));
    EXPECT_EQ(outcome.candidateCount, 3);
    EXPECT_EQ(outcome.coveredCount, 2);
    EXPECT_TRUE(outcome.pendingChunks.isEmpty());
    EXPECT_EQ(outcome.failureMessage, std::nullopt);
    // C.txt now sits second and carries -99.0, the keyword rank of that position, not its own
    // -98.0.
    EXPECT_EQ(outcome.results[1].rank, -99.0);
    // Everything was stored: one query embedding and nothing else.
    EXPECT_EQ(m_provider->queries.size(), 1);
    EXPECT_TRUE(m_provider->embedCalls.isEmpty());

    // First by keywords and second by meaning ties with second by keywords and first by
    // meaning; the keyword order decides.
    const QList<SearchResult> tied = storeDocuments({{QStringLiteral("D.txt"), QStringLiteral("delta text")},
                                                     {QStringLiteral("E.txt"), QStringLiteral("epsilon text")}});
    storeVectors(tied[0].id, QStringLiteral("delta text"), farther, m_provider->identifier());
    storeVectors(tied[1].id, QStringLiteral("epsilon text"), close, m_provider->identifier());
    // D scores 1/61 + 1/62 and E scores 1/62 + 1/61.
    EXPECT_EQ(names(rerank(QStringLiteral("lease"), tied).results), (QStringList{"D.txt", "E.txt"}));
}

TEST_F(SemanticReranking, OnlyTheLeadingFortyEightMove)
{
    QList<Document> documents;
    for (int i = 1; i <= 100; ++i)
        documents.append({QStringLiteral("%1.txt").arg(i), weighted(i)});
    const QList<SearchResult> results = storeDocuments(documents);

    const SemanticRerankOutcome outcome = rerank(QStringLiteral("lease"), results);
    // Of 100 results only the first 48 are candidates, and each gets a vector.
    EXPECT_EQ(outcome.candidateCount, 48);
    EXPECT_EQ(outcome.coveredCount, 48);
    // Meaning reverses the keyword order, so the two ends of the considered rows fuse best.
    EXPECT_EQ(names(outcome.results).first(4), (QStringList{"1.txt", "48.txt", "2.txt", "47.txt"}));
    // Document i sits at keyword position i and meaning position 49 - i, so F = 1/(60 + i) +
    // 1/(109 - i): 1 and 48 tie at 1/61 + 1/108, then 2 and 47 at 1/62 + 1/107. Rows past 48 keep
    // their order and ranks.
    EXPECT_EQ(outcome.results.mid(48), results.mid(48));
    // Ranks are handed out by position, so the first 48 rows hold -100 to -53 in order.
    for (qsizetype i = 0; i < 48; ++i)
        EXPECT_EQ(outcome.results[i].rank, -100.0 + double(i)) << i;
    // Short texts are one passage each: three batches of 16.
    EXPECT_EQ(m_provider->embedCalls.size(), 3);
    EXPECT_EQ(m_provider->embeddedTexts(), 48);
}

TEST_F(SemanticReranking, ARepeatedSearchEmbedsOnlyItsQuery)
{
    const QList<SearchResult> results = storeDocuments({{QStringLiteral("a.txt"), weighted(1, 9000)},
                                                        {QStringLiteral("b.txt"), weighted(3, 200)},
                                                        {QStringLiteral("c.txt"), weighted(2, 3000)}});
    const SemanticRerankOutcome first = rerank(QStringLiteral("lease"), results);
    // The weights give meaning positions b, c, a, so F(b) = 1/62 + 1/61, F(a) = 1/61 + 1/63 and
    // F(c) = 1/63 + 1/62.
    EXPECT_EQ(names(first.results), (QStringList{"b.txt", "a.txt", "c.txt"}));
    // 4 + 1 + 3 passages, embedded 16 at a time.
    EXPECT_EQ(m_provider->embedCalls.size(), 1);
    EXPECT_EQ(m_provider->embeddedTexts(), 8);
    EXPECT_EQ(m_store->embeddingCount(), 8);

    // Every vector is stored now, so the second search embeds only its query and gives the same
    // outcome.
    const SemanticRerankOutcome second = rerank(QStringLiteral("lease"), results);
    EXPECT_EQ(second, first);
    EXPECT_EQ(m_provider->queries.size(), 2);
    EXPECT_EQ(m_provider->embedCalls.size(), 1);
}

TEST_F(SemanticReranking, EmbedsAgainOnlyPassagesWhoseTextChangedOrWhoseVectorIsUnusable)
{
    const QString original = weighted(1, 9000);
    const QList<SearchResult> results = storeDocuments(
        {{QStringLiteral("a.txt"), original}, {QStringLiteral("b.txt"), weighted(2)}, {QStringLiteral("c.txt"), weighted(3)}});
    rerank(QStringLiteral("lease"), results);
    m_provider->embedCalls.clear();

    // The second passage of a.txt reads differently now; the others are unchanged.
    const QStringList passages = SemanticChunker::chunks(original);
    QString changed = original;
    // Replaces one character 10 past the first passage's length, which the asserts below confirm
    // falls in the second passage only.
    changed.replace(passages[0].size() + 10, 1, u'X');
    storeDocuments({{QStringLiteral("a.txt"), changed}});
    ASSERT_EQ(SemanticChunker::chunks(changed)[0], passages[0]);
    ASSERT_NE(SemanticChunker::chunks(changed)[1], passages[1]);
    // b.txt's vector became zeros and c.txt's holds a NaN: neither can be ranked with.
    storeVectors(results[1].id, weighted(2), {0, 0}, m_provider->identifier());
    storeVectors(results[2].id, weighted(3), {std::numeric_limits<float>::quiet_NaN(), 5}, m_provider->identifier());

    rerank(QStringLiteral("lease"), results);
    ASSERT_EQ(m_provider->embedCalls.size(), 1);
    // Passages are embedded trimmed; a.txt sends only its changed second passage, while b.txt and
    // c.txt are sent again because their stored vectors are zero or hold a NaN.
    EXPECT_EQ(m_provider->embedCalls[0], (QStringList{SemanticChunker::chunks(changed)[1], weighted(2).trimmed(),
                                                   weighted(3).trimmed()}));
    const QList<DocumentEmbedding> stored = m_store->fetchEmbeddings({results[0].id}, m_provider->identifier())
                                                .value(results[0].id);
    // The changed passage's new vector replaces index 1 under its new hash, keeping a.txt at four
    // passages.
    ASSERT_EQ(stored.size(), 4);
    EXPECT_EQ(stored[1].textHash, SemanticChunker::textHash(SemanticChunker::chunks(changed)[1]));
    EXPECT_EQ(m_store->fetchEmbeddings({results[1].id}, m_provider->identifier()).value(results[1].id)[0].vector,
              ScriptedEmbeddingProvider::weightVector(weighted(2)));
}

TEST_F(SemanticReranking, AnotherProviderNeverReadsTheVectorsOfTheFirst)
{
    const QList<SearchResult> results =
        storeDocuments({{QStringLiteral("a.txt"), weighted(1)}, {QStringLiteral("b.txt"), weighted(2)}});
    rerank(QStringLiteral("lease"), results);

    // The same texts under a new model name: nothing stored is reused, and nothing of the
    // first provider is overwritten.
    const auto first = m_provider;
    m_provider = std::make_shared<ScriptedEmbeddingProvider>(QStringLiteral("scripted/weights-v2"));
    m_provider->passageVector = [](const QString &) { return std::vector<float>{0, 1}; };
    rerank(QStringLiteral("lease"), results);
    // Both texts are embedded again under the new identifier, so the store holds two vectors per
    // provider.
    EXPECT_EQ(m_provider->embeddedTexts(), 2);
    EXPECT_EQ(m_store->embeddingCount(), 4);
    EXPECT_EQ(m_store->fetchEmbeddings({results[0].id}, first->identifier()).value(results[0].id)[0].vector,
              ScriptedEmbeddingProvider::weightVector(weighted(1)));
    // The fixture's teardown releases only the current m_provider, so the first one is released
    // here.
    first->release();
}

TEST_F(SemanticReranking, EmbedsThePositiveWordsOfAQueryOrTheTextOfOneThatDoesNotParse)
{
    const QList<SearchResult> results =
        storeDocuments({{QStringLiteral("a.txt"), weighted(1)}, {QStringLiteral("b.txt"), weighted(2)}});
    struct Case {
        QString query;
        QString embedded;
    };
    // NOT terms are dropped, a double NOT counts as positive, and quotes, operators and the
    // trailing * are removed; a query that does not parse is embedded as typed.
    const Case cases[] = {
        {QStringLiteral("lease NOT draft"), QStringLiteral("lease")},
        {QStringLiteral("lease AND \"rent roll\" OR NOT NOT deposit*"), QStringLiteral("lease rent roll deposit")},
        {QStringLiteral("\"unterminated phrase"), QStringLiteral("\"unterminated phrase")},
        {QStringLiteral("lease AND ("), QStringLiteral("lease AND (")},
    };
    for (const Case &c : cases) {
        m_provider->queries.clear();
        rerank(c.query, results);
        EXPECT_EQ(m_provider->queries, QStringList{c.embedded}) << c.query.toStdString();
    }
}

TEST_F(SemanticReranking, TurnsEveryFailureOfTheQueryEmbeddingIntoAnOutcome)
{
    const QList<SearchResult> results =
        storeDocuments({{QStringLiteral("a.txt"), weighted(1)}, {QStringLiteral("b.txt"), weighted(2)}});
    struct Case {
        std::exception_ptr error;
        std::optional<std::vector<float>> vector;
        std::optional<QString> message;
    };
    const QString invalid = QStringLiteral("Embedding provider returned an invalid query vector");
    // Only an unreachable Ollama gives its own text; cancellation gives no message; a missing,
    // all-zero, empty or infinite query vector gives the invalid-vector message. Each keeps the
    // keyword order with nothing covered.
    const Case cases[] = {
        {std::make_exception_ptr(OllamaClientError::unreachable(QStringLiteral("Connection refused"))),
         std::vector<float>{0, 1},
         QStringLiteral("Ollama is not reachable. Connection refused")},
        {std::make_exception_ptr(CancellationError()), std::vector<float>{0, 1}, std::nullopt},
        {nullptr, std::nullopt, invalid},
        {nullptr, std::vector<float>{0, 0}, invalid},
        {nullptr, std::vector<float>{}, invalid},
        {nullptr, std::vector<float>{1, std::numeric_limits<float>::infinity()}, invalid},
    };
    for (const Case &c : cases) {
        m_provider->queryError = c.error;
        m_provider->queryVector = c.vector;
        const SemanticRerankOutcome outcome = rerank(QStringLiteral("lease"), results);
        EXPECT_EQ(outcome, (SemanticRerankOutcome{results, 2, 0, {}, c.message}))
            << c.message.value_or(QStringLiteral("cancelled")).toStdString();
    }
    // No failed query leads to a passage embedding.
    EXPECT_TRUE(m_provider->embedCalls.isEmpty());
}

TEST_F(SemanticReranking, ACancelledTaskReadsNothingAndEmbedsNothing)
{
    const QList<SearchResult> results =
        storeDocuments({{QStringLiteral("a.txt"), weighted(1)}, {QStringLiteral("b.txt"), weighted(2)}});
    CancellationSource cancelled;
    cancelled.cancel();
    const SemanticRerankOutcome outcome =
        awaitInEventLoop(reranker().rerank(QStringLiteral("lease"), results, m_provider, cancelled.token()));
    // Even with a cancelled token the outcome reports both results as candidates, without a
    // failure message.
    EXPECT_EQ(outcome, (SemanticRerankOutcome{results, 2, 0, {}, std::nullopt}));
    EXPECT_TRUE(m_provider->queries.isEmpty());
}

TEST_F(SemanticReranking, ABudgetSpentBeforeTheQueryHandsEveryPassageBack)
{
    QList<Document> documents;
    for (int i = 0; i < 60; ++i)
        documents.append({QStringLiteral("%1.txt").arg(i), weighted(i, 9000)});
    const QList<SearchResult> results = storeDocuments(documents);
    // Reading the texts took 1.3 seconds.
    m_clockReadings = {100s, 101300ms};

    // The clock reads 100 s first and 101.3 s on every later read, so the budget is spent before
    // the query is embedded.
    const SemanticRerankOutcome outcome = rerank(QStringLiteral("lease"), results);
    EXPECT_EQ(outcome.results, results);
    EXPECT_EQ(outcome.candidateCount, 48);
    EXPECT_EQ(outcome.coveredCount, 0);
    EXPECT_EQ(outcome.failureMessage, QStringLiteral("Embedding time budget expired"));
    // 48 documents of 4 passages each, cut to the first 200, in keyword order.
    ASSERT_EQ(outcome.pendingChunks.size(), 192);
    // Each document fills four slots, so indices 4 to 7 belong to the second document and index 5
    // is its passage 1.
    EXPECT_EQ(outcome.pendingChunks[0].documentID, results[0].id);
    EXPECT_EQ(outcome.pendingChunks[5].documentID, results[1].id);
    EXPECT_EQ(outcome.pendingChunks[5].chunkIndex, 1);
    EXPECT_EQ(outcome.pendingChunks[5].textHash, SemanticChunker::textHash(outcome.pendingChunks[5].text));
    EXPECT_TRUE(m_provider->queries.isEmpty());
}

// The worst provider: its query embedding never answers and ignores cancellation. The
// re-rank still ends when the budget does, with the keyword order, while the provider's
// call is still running; its late answer changes nothing.
TEST_F(SemanticReranking, ALateQueryEmbeddingNeverHoldsTheSearch)
{
    const QList<SearchResult> results =
        storeDocuments({{QStringLiteral("a.txt"), weighted(1)}, {QStringLiteral("b.txt"), weighted(2)}});
    // The held query never returns by itself, so only firing the scheduled wake can end the
    // re-rank.
    m_provider->holdQuery = true;
    QCoro::Task<SemanticRerankOutcome> running =
        reranker().rerank(QStringLiteral("lease"), results, m_provider, CancellationToken());
    ASSERT_TRUE(m_wakes.fire(1.2));
    const SemanticRerankOutcome outcome = awaitInEventLoop(std::move(running));
    // The re-rank ended while the query call is still held, and each one-passage document is
    // pending.
    EXPECT_EQ(m_provider->callsRunning, 1);
    EXPECT_EQ(outcome.results, results);
    EXPECT_EQ(outcome.failureMessage, QStringLiteral("Embedding time budget expired"));
    EXPECT_EQ(outcome.pendingChunks.size(), 2);

    m_provider->release();
    drainEventLoop([&] { return m_provider->callsRunning == 0; });
    // After the late answer nothing is stored, since no passage embedding was asked for.
    EXPECT_EQ(m_store->embeddingCount(), 0);
}

// Passages whose embedding misses the budget leave the ranking to the stored vectors: the
// outcome is the one a re-rank with no time left for passages gives.
TEST_F(SemanticReranking, LatePassagesLeaveTheRankingToStoredVectors)
{
    const QList<SearchResult> results =
        storeDocuments({{QStringLiteral("a.txt"), weighted(1)}, {QStringLiteral("b.txt"), weighted(9)},
                        {QStringLiteral("c.txt"), weighted(5)}, {QStringLiteral("d.txt"), weighted(7)}});
    // Only a.txt and c.txt have stored vectors; b.txt and d.txt must be embedded, and that call is
    // held.
    storeVectors(results[0].id, weighted(1), {1, 1}, m_provider->identifier());
    storeVectors(results[2].id, weighted(5), {1, 5}, m_provider->identifier());

    m_provider->holdEmbed = true;
    QCoro::Task<SemanticRerankOutcome> running =
        reranker().rerank(QStringLiteral("lease"), results, m_provider, CancellationToken());
    ASSERT_TRUE(m_wakes.fire(1.2));
    const SemanticRerankOutcome late = awaitInEventLoop(std::move(running));
    EXPECT_EQ(m_provider->callsRunning, 1);
    // F(a) = 1/61 + 1/62 beats F(c) = 1/63 + 1/61; b and d keep their keyword terms alone.
    EXPECT_EQ(names(late.results), (QStringList{"a.txt", "c.txt", "b.txt", "d.txt"}));
    EXPECT_EQ(late.coveredCount, 2);
    // Unlike a late query, late passages give no failure message; b and d are pending in keyword
    // order.
    EXPECT_EQ(late.failureMessage, std::nullopt);
    ASSERT_EQ(late.pendingChunks.size(), 2);
    EXPECT_EQ(late.pendingChunks[0].documentID, results[1].id);
    EXPECT_EQ(late.pendingChunks[1].documentID, results[3].id);
    m_provider->release();
    drainEventLoop([&] { return m_provider->callsRunning == 0; });

    // The query vector arrives with no time left for passages: the same outcome, without
    // asking for passages at all.
    m_provider = std::make_shared<ScriptedEmbeddingProvider>();
    m_clockReadings = {100s, 100s, 101300ms};
    EXPECT_EQ(rerank(QStringLiteral("lease"), results), late);
    EXPECT_TRUE(m_provider->embedCalls.isEmpty());
    // The held call's late answer stored nothing: the store still holds only the two vectors the
    // test wrote.
    EXPECT_EQ(m_store->embeddingCount(), 2);
}

TEST_F(SemanticReranking, AShortBatchEndsEmbeddingAndKeepsTheBatchesBeforeIt)
{
    QList<Document> documents;
    for (int i = 1; i <= 5; ++i)
        documents.append({QStringLiteral("%1.txt").arg(i), weighted(i, 9000)});
    const QList<SearchResult> results = storeDocuments(documents);
    // The second embed call drops its last vector.
    m_provider->shortEmbedCalls = {2};
    // The third passage embedded, the first document's third, comes back as zeros and
    // stays pending.
    m_provider->passageVector = [count = std::make_shared<int>(0)](const QString &text) {
        return ++*count == 3 ? std::vector<float>{0, 0} : ScriptedEmbeddingProvider::weightVector(text);
    };

    const SemanticRerankOutcome outcome = rerank(QStringLiteral("lease"), results);
    // Twenty passages go in batches of 16, and the short second batch ends embedding. With meaning
    // order 4, 3, 2, 1, documents 1 and 4 each score 1/61 + 1/64, and 2 and 3 each score 1/62 +
    // 1/63.
    EXPECT_EQ(m_provider->embedCalls.size(), 2);
    // The first 16 passages are the first four documents'.
    EXPECT_EQ(outcome.coveredCount, 4);
    // Meaning reverses the first four, so 1 and 4 tie above 2 and 3, each pair in keyword
    // order.
    EXPECT_EQ(names(outcome.results), (QStringList{"1.txt", "4.txt", "2.txt", "3.txt", "5.txt"}));
    // The first batch's 16 vectors minus the zero one are stored; pending are 1.txt's passage 2
    // and 5.txt's four passages.
    EXPECT_EQ(m_store->embeddingCount(), 15);
    ASSERT_EQ(outcome.pendingChunks.size(), 5);
    EXPECT_EQ(outcome.pendingChunks[0].documentID, results[0].id);
    EXPECT_EQ(outcome.pendingChunks[0].chunkIndex, 2);
    for (qsizetype i = 1; i < 5; ++i)
        EXPECT_EQ(outcome.pendingChunks[i].documentID, results[4].id);
}

// A passage the provider has no vector for (an annex in a script it does not know) is
// neither stored nor handed to the warm-up; the next re-rank asks about it again, and
// about nothing else.
TEST_F(SemanticReranking, APassageWithoutAVectorIsLeftToTheNextRerank)
{
    const QString annex = QStringLiteral("Annex without a known word");
    const QList<SearchResult> results = storeDocuments(
        {{QStringLiteral("a.txt"), weighted(1)}, {QStringLiteral("annex.txt"), annex}, {QStringLiteral("c.txt"), weighted(3)}});
    m_provider->passageVector = [annex](const QString &text) {
        return text == annex ? std::vector<float>() : ScriptedEmbeddingProvider::weightVector(text);
    };

    // The empty vector for the annex is neither stored nor pending, so only a.txt and c.txt are
    // covered.
    const SemanticRerankOutcome first = rerank(QStringLiteral("lease"), results);
    // F(a) = 1/61 + 1/62 beats F(c) = 1/63 + 1/61; the annex keeps only 1/62.
    EXPECT_EQ(names(first.results), (QStringList{"a.txt", "c.txt", "annex.txt"}));
    EXPECT_EQ(first.coveredCount, 2);
    EXPECT_TRUE(first.pendingChunks.isEmpty());
    EXPECT_EQ(m_store->embeddingCount(), 2);

    m_provider->embedCalls.clear();
    EXPECT_EQ(rerank(QStringLiteral("lease"), results), first);
    // Only the annex, still without a vector, is sent again.
    EXPECT_EQ(m_provider->embedCalls, QList<QStringList>{QStringList{annex}});
}

TEST_F(SemanticReranking, NoScoredDocumentLeavesTheOrderAndHandsPassagesBack)
{
    const QList<SearchResult> results =
        storeDocuments({{QStringLiteral("a.txt"), weighted(1)}, {QStringLiteral("b.txt"), weighted(2)}});
    m_provider->failingEmbedCalls = {1};
    // A failing passage call, unlike a failing query, leaves no failure message; the order stays
    // and both passages are pending.
    const SemanticRerankOutcome outcome = rerank(QStringLiteral("lease"), results);
    EXPECT_EQ(outcome.results, results);
    EXPECT_EQ(outcome.coveredCount, 0);
    EXPECT_EQ(outcome.pendingChunks.size(), 2);
    EXPECT_EQ(outcome.failureMessage, std::nullopt);
}

TEST(SemanticRerankerRanks, HandsOutTheSortedRanksByPosition)
{
    struct Case {
        QList<std::optional<double>> ranks;
        QList<std::optional<double>> expected;
    };
    // Present ranks, sorted ascending, fill the positions in turn; a missing rank takes a value
    // past them, -1 after -2, or 1 and 2 when none is present, as the cases show.
    const Case cases[] = {
        {{-3.2, -9.0, -7.5}, {-9.0, -7.5, -3.2}},
        {{-5.0, std::nullopt, -2.0}, {-5.0, -2.0, -1.0}},
        {{std::nullopt, std::nullopt}, {1.0, 2.0}},
        {{}, {}},
    };
    for (const Case &c : cases) {
        QList<SearchResult> results;
        for (const std::optional<double> &rank : c.ranks) {
            SearchResult result;
            result.id = results.size() + 1;
            result.rank = rank;
            result.ocrMatchExpression = QStringLiteral("l3ase");
            results.append(result);
        }
        const QList<SearchResult> ranked = SemanticReranker::reassigningRanksPositionally(results);
        ASSERT_EQ(ranked.size(), results.size());
        for (qsizetype i = 0; i < ranked.size(); ++i) {
            EXPECT_EQ(ranked[i].rank, c.expected[i]) << i;
            // Ids keep their order, and every ocrMatchExpression is cleared.
            EXPECT_EQ(ranked[i].id, results[i].id);
            EXPECT_EQ(ranked[i].ocrMatchExpression, std::nullopt);
        }
    }
}

}
