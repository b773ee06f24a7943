/*
 * Exercises the store's embedding table through the shared StoredDocumentFixture. Batches are
 * written per provider with upsertEmbeddings, then read back by document id with fetchEmbeddings,
 * counted, cleared and pruned of orphans. The raw side is checked with SQL through the fixture's
 * integer and text helpers and through other(), which inserts rows and a trigger that the store
 * then has to cope with. The table is absent until a counting call creates it, so the first test
 * checks that empty requests leave it uncreated.
 */
#include "Model/DocumentEmbedding.h"
#include "Model/SQLiteError.h"
#include "StoredDocumentFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Two provider keys; rows written under one are never returned when fetching under the other, as
// the tests below check.
const QString providerA = QStringLiteral("ollama:nomic-embed-text");
const QString providerB = QStringLiteral("builtin-sentence");

// Uses a fixed default text hash, so rows built twice with the same id, chunk and vector compare
// equal.
DocumentEmbedding embedding(qint64 documentID, qint64 chunkIndex, std::vector<float> vector,
                            const QString &textHash = QStringLiteral("0123456789abcdef"))
{
    return DocumentEmbedding{documentID, chunkIndex, textHash, std::move(vector)};
}

class EmbeddingsTest : public StoredDocumentFixture {
protected:
    // Counts schema entries named document_embeddings: 0 while the table has not been created, 1
    // after.
    qint64 embeddingTables() const
    {
        return integer(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'document_embeddings';"));
    }
};

TEST_F(EmbeddingsTest, EmptyRequestsLeaveTheDatabaseAlone)
{
    EXPECT_TRUE(store().fetchEmbeddings({}, providerA).isEmpty());
    // An empty batch returns before the table is created, which the count of 0 below shows.
    store().upsertEmbeddings({}, providerA);
    EXPECT_EQ(embeddingTables(), 0);

    // embeddingCount does create the table, so this check has to come after the one above for that
    // one to mean anything.
    EXPECT_EQ(store().embeddingCount(), 0);
    EXPECT_EQ(embeddingTables(), 1);
}

TEST_F(EmbeddingsTest, ReadsBackEveryProvidersOwnRowsInChunkOrderAcrossIdChunks)
{
    // 450 ids take three statements; the odd ones have rows of provider A, the even ones of B.
    QList<DocumentEmbedding> ofA;
    QList<DocumentEmbedding> ofB;
    QList<qint64> ids;
    for (qint64 id = 1; id <= 450; ++id) {
        ids.append(id);
        if (id % 2 == 1) {
            // Chunk 1 is appended before chunk 0, so the expected order below proves the read
            // sorts by chunk index, not by insertion.
            ofA.append(embedding(id, 1, {float(id), -0.5f}));
            ofA.append(embedding(id, 0, {0.25f, float(-id)}));
        } else {
            ofB.append(embedding(id, 0, {1.0f}));
        }
    }
    store().upsertEmbeddings(ofA, providerA);
    store().upsertEmbeddings(ofB, providerB);

    const QHash<qint64, QList<DocumentEmbedding>> fetched = store().fetchEmbeddings(ids, providerA);
    // Only the 225 odd ids have rows of provider A; even ids are left out of the hash entirely
    // rather than mapped to empty lists.
    ASSERT_EQ(fetched.size(), 225);
    for (const qint64 id : {qint64(1), qint64(199), qint64(201), qint64(449)}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(fetched.contains(id));
        EXPECT_EQ(fetched[id], (QList<DocumentEmbedding>{embedding(id, 0, {0.25f, float(-id)}),
                                                         embedding(id, 1, {float(id), -0.5f})}));
    }
    EXPECT_FALSE(fetched.contains(200));
    // The count spans providers: 225 odd ids with two chunks each plus 225 even ids with one gives
    // 450 + 225 = 675.
    EXPECT_EQ(store().embeddingCount(), 675);
}

TEST_F(EmbeddingsTest, StoresVectorsAsLittleEndianFloat32)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN component and an empty vector both have to survive the round trip.
    store().upsertEmbeddings({embedding(7, 0, {1.0f, -2.5f, nan}), embedding(7, 1, {})}, providerA);

    EXPECT_EQ(text(QStringLiteral("SELECT hex(vector) FROM document_embeddings WHERE chunk_index = 0;")),
              QStringLiteral("0000803F000020C00000C07F"));
    // The empty vector is stored as a zero-length blob, not as NULL.
    EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(*) FROM document_embeddings WHERE chunk_index = 1 AND "
                                     "typeof(vector) = 'blob' AND length(vector) = 0;")),
              1);
    const QList<DocumentEmbedding> read = store().fetchEmbeddings({7}, providerA).value(7);
    ASSERT_EQ(read.size(), 2);
    ASSERT_EQ(read[0].vector.size(), 3u);
    EXPECT_EQ(read[0].vector[1], -2.5f);
    EXPECT_TRUE(std::isnan(read[0].vector[2]));
    EXPECT_TRUE(read[1].vector.empty());
}

TEST_F(EmbeddingsTest, ReadsWholeComponentsAndSkipsRowsOfAnotherShape)
{
    // The table is missing at fixture start and the raw insert below needs it, so this call has to
    // bring it into being.
    store().clearEmbeddings();
    other().execute(QStringLiteral(
        "INSERT INTO document_embeddings VALUES\n"
        "    (1, 0, 'p', 'h', x'0000803F000000400102', 1),\n" // 10 bytes: two components
        "    (1, 1, 'p', 'h', x'010203', 1),\n"                 // 3 bytes: no component
        "    (1, 2, 'p', x'68', x'0000803F', 1),\n"             // hash is not text
        "    (1, 3, 'p', 'h', 'text', 1),\n"                    // vector is not a blob
        "    ('one', 4, 'p', 'h', x'0000803F', 1),\n"           // id is not an integer
        "    (1, 5.5, 'p', 'h', x'0000803F', 1);"));            // chunk is not an integer

    const QList<DocumentEmbedding> read = store().fetchEmbeddings({1}, QStringLiteral("p")).value(1);
    // Only chunks 0 and 1 survive; every row whose columns have the wrong types is dropped without
    // failing the read.
    ASSERT_EQ(read.size(), 2);
    // Ten bytes hold two whole four-byte components; the two leftover bytes are ignored.
    EXPECT_EQ(read[0].vector, (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(read[1].chunkIndex, 1);
    // Three bytes give no whole component, yet the row is still returned, with an empty vector.
    EXPECT_TRUE(read[1].vector.empty());
}

TEST_F(EmbeddingsTest, UpsertReplacesOnlyTheNamedChunksOfTheSameProvider)
{
    store().upsertEmbeddings({embedding(3, 0, {1.0f}), embedding(3, 1, {2.0f})}, providerA);
    store().upsertEmbeddings({embedding(3, 0, {9.0f})}, providerB);
    // Within one batch the later row for the same chunk wins, so hash "second" and value 4.0
    // remain.
    store().upsertEmbeddings({embedding(3, 0, {3.0f}, QStringLiteral("first")),
                              embedding(3, 0, {4.0f}, QStringLiteral("second"))},
                             providerA);

    EXPECT_EQ(store().fetchEmbeddings({3}, providerA).value(3),
              (QList<DocumentEmbedding>{embedding(3, 0, {4.0f}, QStringLiteral("second")), embedding(3, 1, {2.0f})}));
    EXPECT_EQ(store().fetchEmbeddings({3}, providerB).value(3), QList<DocumentEmbedding>{embedding(3, 0, {9.0f})});
    // A keeps chunks 0 and 1 and B keeps its own chunk 0: three rows.
    EXPECT_EQ(store().embeddingCount(), 3);

    store().clearEmbeddings();
    EXPECT_EQ(store().embeddingCount(), 0);
}

TEST_F(EmbeddingsTest, OneBatchSharesOneWriteTime)
{
    QList<DocumentEmbedding> batch;
    for (qint64 chunk = 0; chunk < 50; ++chunk)
        batch.append(embedding(1, chunk, {float(chunk)}));
    store().upsertEmbeddings(batch, providerA);
    // All 50 rows share one created_at value, so the time is taken once per batch, not once per
    // row.
    EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(DISTINCT created_at) FROM document_embeddings;")), 1);
}

TEST_F(EmbeddingsTest, ABatchThatFailsPartWayWritesNothing)
{
    store().upsertEmbeddings({embedding(1, 4, {1.0f})}, providerA);
    // The trigger aborts the fifth row of the batch below (chunk 104), after the replacement of
    // chunk 4 has already been sent.
    other().execute(QStringLiteral("CREATE TRIGGER refuse_fifth BEFORE INSERT ON document_embeddings\n"
                                   "WHEN NEW.chunk_index = 104 BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    QList<DocumentEmbedding> batch{embedding(1, 4, {2.0f})};
    for (qint64 chunk = 101; chunk <= 109; ++chunk)
        batch.append(embedding(1, chunk, {float(chunk)}));

    EXPECT_THROW(store().upsertEmbeddings(batch, providerA), SQLiteError);
    // The earlier replacement of chunk 4 is rolled back as well, leaving the original 1.0 as the
    // only row.
    EXPECT_EQ(store().embeddingCount(), 1);
    EXPECT_EQ(store().fetchEmbeddings({1}, providerA).value(1), QList<DocumentEmbedding>{embedding(1, 4, {1.0f})});
}

TEST_F(EmbeddingsTest, OrphansStayCountedUntilRemoved)
{
    const DocumentRecord kept = stored(documentNamed(QStringLiteral("kept.txt")));
    const DocumentRecord gone = stored(documentNamed(QStringLiteral("gone.txt")));
    store().upsertEmbeddings({embedding(*kept.id, 0, {1.0f}), embedding(*gone.id, 0, {1.0f}),
                              embedding(*gone.id, 1, {1.0f})},
                             providerA);
    store().upsertEmbeddings({embedding(*gone.id, 0, {1.0f})}, providerB);

    store().deleteDocuments(gone.path);
    // Deleting the document leaves its three embedding rows (two of A, one of B) counted alongside
    // the kept one.
    EXPECT_EQ(store().embeddingCount(), 4);
    // Orphans are removed for every provider at once, and a second pass finds none.
    EXPECT_EQ(store().deleteOrphanedEmbeddings(), 3);
    EXPECT_EQ(store().embeddingCount(), 1);
    EXPECT_EQ(store().deleteOrphanedEmbeddings(), 0);
}

} // namespace
