/*
 * Tests the semantic warm-up, which embeds pending passages in batches through the test provider
 * and stores the resulting vectors. A warm-up of 250 passages stops after 200 of them, sent as
 * twelve batches of 16 and a final batch of 8. A failed or short batch ends the run, and the
 * batches stored before it are kept. A re-rank that runs after the warm-up finds its passages
 * already stored.
 */
#include "SemanticRerankFixture.h"

namespace {

using SemanticWarmUp = SemanticRerankFixture;

// Builds count passages spread four per document: passage i becomes chunk i % 4 of document 1000 +
// i / 4, so passages 4 to 7 are chunks 0 to 3 of document 1001.
QList<PendingEmbeddingChunk> pendingPassages(qsizetype count)
{
    QList<PendingEmbeddingChunk> chunks;
    for (qsizetype i = 0; i < count; ++i) {
        const QString text = QStringLiteral("Passage weight %1.").arg(i);
        chunks.append({1000 + i / 4, i % 4, SemanticChunker::textHash(text), text});
    }
    return chunks;
}

TEST_F(SemanticWarmUp, EmbedsAndStoresTheFirstTwoHundredSixteenAtATime)
{
    awaitInEventLoop(reranker().warmCache(pendingPassages(250), m_provider, CancellationToken()));
    // 200 passages in batches of 16 make twelve full batches (192) and one batch of 8, so passage
    // 199 is the last one sent and passages 200 to 249 are left out.
    ASSERT_EQ(m_provider->embedCalls.size(), 13);
    EXPECT_EQ(m_provider->embedCalls[0].size(), 16);
    EXPECT_EQ(m_provider->embedCalls[12].size(), 8);
    EXPECT_EQ(m_provider->embedCalls[12].last(), QStringLiteral("Passage weight 199."));
    EXPECT_EQ(m_store->embeddingCount(), 200);

    const QList<DocumentEmbedding> stored = m_store->fetchEmbeddings({1001}, m_provider->identifier()).value(1001);
    ASSERT_EQ(stored.size(), 4);
    // Passage 6 is chunk 2 of document 1001, and it is stored with the hash of its own text.
    EXPECT_EQ(stored[2], (DocumentEmbedding{1001, 2, SemanticChunker::textHash(QStringLiteral("Passage weight 6.")),
                                            {1, 6}}));
}

TEST_F(SemanticWarmUp, StopsAtTheFirstFailedBatchAndKeepsWhatWasStored)
{
    m_provider->failingEmbedCalls = {5};
    awaitInEventLoop(reranker().warmCache(pendingPassages(250), m_provider, CancellationToken()));
    EXPECT_EQ(m_provider->embedCalls.size(), 5);
    // The fifth call fails, so only the four batches before it, 4 × 16 = 64 passages, are stored.
    EXPECT_EQ(m_store->embeddingCount(), 64);

    m_provider->embedCalls.clear();
    m_provider->shortEmbedCalls = {2};
    m_store->clearEmbeddings();
    // Forty passages would be sent as batches of 16, 16 and 8. The short second batch stops the
    // run at two calls, and only the first 16 passages are stored.
    awaitInEventLoop(reranker().warmCache(pendingPassages(40), m_provider, CancellationToken()));
    EXPECT_EQ(m_provider->embedCalls.size(), 2);
    EXPECT_EQ(m_store->embeddingCount(), 16);
}

// What the warm-up stores is what the next re-rank reuses: it only embeds its query.
TEST_F(SemanticWarmUp, LetsTheNextRerankReuseThePassagesItMissed)
{
    const QList<SearchResult> results = storeDocuments({{QStringLiteral("a.txt"), weighted(1, 5000)},
                                                        {QStringLiteral("b.txt"), weighted(2, 5000)},
                                                        {QStringLiteral("c.txt"), weighted(3, 5000)}});
    // The re-rank reads these two clock readings, which are 1.3 s apart, and this run leaves 12
    // chunks of the three documents pending.
    m_clockReadings = {std::chrono::seconds(100), std::chrono::milliseconds(101'300)};
    const SemanticRerankOutcome spent = rerank(QStringLiteral("lease"), results);
    ASSERT_EQ(spent.pendingChunks.size(), 12);

    awaitInEventLoop(reranker().warmCache(spent.pendingChunks, m_provider, CancellationToken()));
    m_provider->embedCalls.clear();
    m_clockReadings = {std::chrono::seconds(100)};
    const SemanticRerankOutcome next = rerank(QStringLiteral("lease"), results);
    // a and c tie on 1/61 + 1/63; the keyword order puts a first.
    EXPECT_EQ(names(next.results), (QStringList{"a.txt", "c.txt", "b.txt"}));
    // With every chunk stored by the warm-up, all three documents are covered, nothing is left
    // pending, and the provider receives no embed calls.
    EXPECT_EQ(next.coveredCount, 3);
    EXPECT_TRUE(next.pendingChunks.isEmpty());
    EXPECT_TRUE(m_provider->embedCalls.isEmpty());
}

}
