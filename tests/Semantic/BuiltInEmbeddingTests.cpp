/*
 * Exercises the built-in embedding on its real word-vector resource. It checks the identifier and
 * dimension, closeness of related texts, indifference to letter case, accent folding, apostrophe
 * splitting, removal of the common component, rejection of a cut-short copy, and use by the
 * reranker to rank and store passages. The fixture skips when no resource was built and keeps the
 * resource path for tests that open SIFSentenceEmbedding or WordVectorTable directly. Most tests
 * go through AppleEmbeddingProvider, embedding one text at a time as a one-element batch.
 */
#include "SemanticRerankFixture.h"

#include "App/Semantic/AppleEmbeddingProvider.h"
#include "App/Semantic/SIFSentenceEmbedding.h"
#include "App/Semantic/WordVectorTable.h"
#include "Model/EmbeddingVectorCodec.h"
#include "Model/ExtractionError.h"
#include "Query/SemanticScoring.h"

#include <QFile>

#include <cmath>
#include <numeric>

namespace {

// The built-in embedding on its real word vectors, which the build makes only when
// scripts/install-deps could fetch them.
class BuiltInEmbedding : public SemanticRerankFixture {
protected:
    void SetUp() override
    {
        m_resource = WordVectorTable::resourcePath();
        if (m_resource.isEmpty())
            GTEST_SKIP() << "The built-in embedding's word vectors were not built: scripts/install-deps fetches "
                            "them, and the next build converts them.";
        m_builtIn = AppleEmbeddingProvider::make();
        ASSERT_NE(m_builtIn, nullptr);
    }

    std::vector<float> vectorOf(const QString &text)
    {
        // A one-text batch returns one vector, which is empty for a text with no known word. at(0)
        // throws rather than reading past an empty result.
        const std::vector<std::vector<float>> vectors = awaitInEventLoop(m_builtIn->embed({text}, CancellationToken()));
        return vectors.at(0);
    }

    QString m_resource;
    std::shared_ptr<AppleEmbeddingProvider> m_builtIn;
};

TEST_F(BuiltInEmbedding, MakesHundredComponentVectorsUnderTheDesignedIdentifier)
{
    EXPECT_EQ(m_builtIn->identifier(), QStringLiteral("apple/nlembedding-en"));
    EXPECT_EQ(m_builtIn->dimension(), 100);
    const std::vector<float> vector = vectorOf(QStringLiteral("The tenant signed the lease."));
    EXPECT_EQ(vector.size(), 100u);
    EXPECT_TRUE(EmbeddingVectorCodec::isValid(vector));
}

TEST_F(BuiltInEmbedding, PlacesRelatedTextsCloserThanUnrelatedOnes)
{
    const std::vector<float> lease = vectorOf(QStringLiteral("The tenant signed a lease for the apartment."));
    const std::vector<float> rental = vectorOf(QStringLiteral("The landlord rents the flat to new tenants."));
    const std::vector<float> football = vectorOf(QStringLiteral("The goalkeeper saved a penalty in the final."));
    // The 0.1 margin asks for a clear gap, not merely a higher score.
    EXPECT_GT(SemanticScoring::cosineSimilarity(lease, rental),
              SemanticScoring::cosineSimilarity(lease, football) + 0.1f);
}

TEST_F(BuiltInEmbedding, LetterCaseNeverChangesAVector)
{
    EXPECT_EQ(vectorOf(QStringLiteral("LEASE Agreement for the APARTMENT")),
              vectorOf(QStringLiteral("lease agreement for the apartment")));
    // embedQuery lowers letters as embed does, so a capitalised query matches the lowered passage
    // exactly.
    EXPECT_EQ(awaitInEventLoop(m_builtIn->embedQuery(QStringLiteral("Settlement"), CancellationToken())),
              vectorOf(QStringLiteral("settlement")));
}

TEST_F(BuiltInEmbedding, ATextWithoutAKnownWordHasNoVector)
{
    // Nonsense letters, punctuation alone and the empty string must each give embed an empty
    // vector and embedQuery an ExtractionError.
    for (const QString &text : {QStringLiteral("zzqxv qqxzzv"), QStringLiteral("!!! ??? ..."), QString()}) {
        EXPECT_TRUE(vectorOf(text).empty()) << text.toStdString();
        try {
            awaitInEventLoop(m_builtIn->embedQuery(text, CancellationToken()));
            ADD_FAILURE() << text.toStdString();
        } catch (const ExtractionError &error) {
            // The message is read directly here, while the provider test reads it through
            // errorDescription; both expect the same wording.
            EXPECT_EQ(error.message(), QStringLiteral("The built-in embedding could not embed this text"));
        }
    }
    // One known word is enough.
    EXPECT_EQ(vectorOf(QStringLiteral("zzqxv lease")).size(), 100u);
}

TEST_F(BuiltInEmbedding, FindsAccentedWordsUnderTheirUnaccentedForms)
{
    struct Case {
        QString accented;
        QString plain;
    };
    const Case cases[] = {
        {QStringLiteral("caf\u00e9"), QStringLiteral("cafe")},
        {QStringLiteral("M\u00fcller"), QStringLiteral("muller")},
        {QStringLiteral("Z\u00fcrich"), QStringLiteral("zurich")},
        {QStringLiteral("the na\u00efve fa\u00e7ade of the caf\u00e9"), QStringLiteral("the naive facade of the cafe")},
    };
    for (const Case &testCase : cases) {
        const std::vector<float> vector = vectorOf(testCase.accented);
        EXPECT_EQ(vector.size(), 100u) << testCase.accented.toStdString();
        // Equality is exact, so folding must reach the very same table entries, not merely similar
        // vectors. The last case folds several words within one text.
        EXPECT_EQ(vector, vectorOf(testCase.plain)) << testCase.accented.toStdString();
    }
}

TEST_F(BuiltInEmbedding, AWordTheVocabularyLacksCountsByItsPartsBetweenApostrophes)
{
    const std::shared_ptr<const SIFSentenceEmbedding> embedding = SIFSentenceEmbedding::english(m_resource);
    ASSERT_NE(embedding, nullptr);
    struct Case {
        QString text;
        QString sameAs;
    };
    // The curly apostrophe must split a word just as the straight one does.
    const Case cases[] = {
        {QStringLiteral("the plaintiff's claim"), QStringLiteral("the plaintiff claim")},
        {QStringLiteral("the plaintiff\u2019s claim"), QStringLiteral("the plaintiff claim")},
        {QStringLiteral("we'll appeal"), QStringLiteral("we ll appeal")},
    };
    for (const Case &testCase : cases) {
        const std::optional<std::vector<double>> vector = embedding->vector(testCase.text);
        ASSERT_TRUE(vector) << testCase.text.toStdString();
        EXPECT_EQ(vector, embedding->vector(testCase.sameAs)) << testCase.text.toStdString();
    }
    // The part before the apostrophe is counted, not dropped, so the possessive differs from the
    // text without it.
    EXPECT_NE(embedding->vector(QStringLiteral("the plaintiff's claim")), embedding->vector(QStringLiteral("the claim")));
}

TEST_F(BuiltInEmbedding, SentenceVectorsCarryNothingOfTheCommonComponent)
{
    const std::shared_ptr<const WordVectorTable> table = WordVectorTable::open(m_resource);
    ASSERT_NE(table, nullptr);
    // The real resource holds 100,000 words.
    EXPECT_EQ(table->wordCount(), 100'000u);
    const std::span<const float> common = table->commonComponent();
    // The common component is stored at unit length, so its dot product with itself is 1 within
    // float rounding.
    EXPECT_NEAR(std::inner_product(common.begin(), common.end(), common.begin(), 0.0), 1.0, 1e-5);

    const std::optional<std::vector<double>> vector =
        SIFSentenceEmbedding::english(m_resource)->vector(QStringLiteral("the court granted the motion"));
    ASSERT_TRUE(vector);
    const double length = std::sqrt(std::inner_product(vector->begin(), vector->end(), vector->begin(), 0.0));
    // Dividing the dot product by the sentence vector's length gives its cosine with the unit
    // common component. That cosine must be zero, meaning the component was removed and not merely
    // scaled down.
    EXPECT_NEAR(std::inner_product(vector->begin(), vector->end(), common.begin(), 0.0) / length, 0.0, 1e-6);
    // The most frequent words weigh least.
    EXPECT_LT(table->weight(*table->find("the")), 0.05f);
    EXPECT_GT(table->weight(*table->find("tenant")), 0.9f);
}

TEST_F(BuiltInEmbedding, ADamagedResourceMeansNoEmbedding)
{
    QFile resource(m_resource);
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    // Only the first 100,000 bytes are copied, far less than the full resource's header promises,
    // so loading must fail instead of reading past the end.
    const QString damaged = m_folder.write(QStringLiteral("VeltoraWordVectors.bin"), resource.read(100'000));
    EXPECT_EQ(SIFSentenceEmbedding::english(damaged), nullptr);
}

TEST_F(BuiltInEmbedding, RanksRealDocumentsAndStoresTheirVectorsUnderItsIdentifier)
{
    const QList<SearchResult> results = storeDocuments(
        {{QStringLiteral("match.txt"), QStringLiteral("The striker scored twice and the goalkeeper saved a penalty.")},
         {QStringLiteral("lease.txt"), QStringLiteral("The tenant pays the rent for the apartment under the lease.")},
         {QStringLiteral("recipe.txt"), QStringLiteral("Whisk the eggs with sugar and bake the cake for an hour.")}});
    const SemanticRerankOutcome outcome =
        awaitInEventLoop(reranker().rerank(QStringLiteral("apartment rent"), results, m_builtIn, CancellationToken()));
    // All three documents get a vector. The lease passage, the only one about renting an
    // apartment, comes first.
    EXPECT_EQ(outcome.coveredCount, 3);
    EXPECT_EQ(outcome.failureMessage, std::nullopt);
    EXPECT_EQ(outcome.results.first().fileName, QStringLiteral("lease.txt"));
    // results[1] is taken as lease.txt's result, following the order given to storeDocuments. Its
    // single 100-component embedding is found under the identifier string itself.
    const QHash<qint64, QList<DocumentEmbedding>> stored =
        m_store->fetchEmbeddings({results[1].id}, QStringLiteral("apple/nlembedding-en"));
    ASSERT_EQ(stored.value(results[1].id).size(), 1);
    EXPECT_EQ(stored.value(results[1].id)[0].vector.size(), 100u);
}

// An annex in Hebrew has no word the built-in embedding knows. The other documents are
// still ranked and their passages stored, by the re-rank and by the warm-up alike.
TEST_F(BuiltInEmbedding, APassageWithoutAKnownWordCostsTheOthersNothing)
{
    const QString annex = QStringLiteral("\u05e0\u05e1\u05e4\u05d7 \u05d0 \u05dc\u05d4\u05e1\u05db\u05dd "
                                         "\u05d4\u05e9\u05db\u05d9\u05e8\u05d5\u05ea");
    QList<Document> documents;
    for (int i = 0; i < 12; ++i) {
        // Only document 2 is the annex; the other eleven share one English sentence.
        documents.append({QStringLiteral("%1.txt").arg(i),
                          i == 2 ? annex
                                 : QStringLiteral("Clause %1: the tenant pays the rent for the apartment.").arg(i)});
    }
    const QList<SearchResult> results = storeDocuments(documents);
    const SemanticRerankOutcome outcome =
        awaitInEventLoop(reranker().rerank(QStringLiteral("apartment rent"), results, m_builtIn, CancellationToken()));
    EXPECT_EQ(outcome.candidateCount, 12);
    // candidateCount counts all twelve documents, coveredCount only the eleven with a vector. No
    // failure message is set, because a missing vector is not treated as an error.
    EXPECT_EQ(outcome.coveredCount, 11);
    EXPECT_EQ(outcome.failureMessage, std::nullopt);
    // The annex is stored as nothing, and the warm-up would only be told the same again.
    EXPECT_TRUE(outcome.pendingChunks.isEmpty());
    // Eleven embeddings are stored and none for the annex, whose fetch comes back as an empty
    // list.
    EXPECT_EQ(m_store->embeddingCount(), 11);
    EXPECT_TRUE(m_store->fetchEmbeddings({results[2].id}, m_builtIn->identifier()).value(results[2].id).isEmpty());

    QList<PendingEmbeddingChunk> passages;
    for (int i = 0; i < 20; ++i) {
        const QString text = i == 1 ? annex : QStringLiteral("Passage %1 of the lease.").arg(i);
        // Twenty passages, each with a distinct first field and its own text hash; passage 1 is
        // the annex.
        passages.append({2000 + i, 0, SemanticChunker::textHash(text), text});
    }
    awaitInEventLoop(reranker().warmCache(passages, m_builtIn, CancellationToken()));
    // The warm-up stores the 19 English passages on top of the 11 from the re-rank, 30 in all, and
    // skips the annex without failing.
    EXPECT_EQ(m_store->embeddingCount(), 11 + 19);
}

}
