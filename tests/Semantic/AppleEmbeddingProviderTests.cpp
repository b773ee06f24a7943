/*
 * Checks how AppleEmbeddingProvider turns a batch of texts into float vectors through a
 * SentenceEmbedding. RecordingEmbedding answers with a vector derived from each text's length and
 * logs every text it is asked, so the tests can assert lower-casing, order, per-text gaps and
 * cancellation. The embed helper drives the provider's asynchronous result through
 * awaitInEventLoop. The later tests build SIFSentenceEmbedding from files: wordVectorResource
 * writes a small resource in the WordVectorFormat layout to show accent folding, while a missing,
 * empty-named, foreign or truncated file must yield no embedding at all.
 */
#include "Common/TemporaryFolder.h"
#include "Support/AwaitInEventLoop.h"

#include "App/Semantic/AppleEmbeddingProvider.h"
#include "App/Semantic/SIFSentenceEmbedding.h"
#include "App/Semantic/WordVectorFormat.h"
#include "Model/ExtractionError.h"
#include "Model/QtPrinters.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>

namespace {

// Stands in for the sentence embedding: a text's vector tells its length, a text holding
// "unknown" has none, and every question is recorded.
class RecordingEmbedding : public SentenceEmbedding {
public:
    int dimension() const override { return 3; }
    std::optional<std::vector<double>> vector(const QString &text) const override
    {
        // vector() is const yet records each question, hence the mutable members. The lock keeps
        // asked() consistent with calls that could come from another thread. Because onAsk runs
        // while the lock is held, onAsk must not call asked(): std::mutex is not recursive, so
        // that call would deadlock.
        const std::lock_guard lock(m_mutex);
        m_asked.append(text);
        if (onAsk)
            onAsk();
        // Any text containing the lower-case word gets no vector. The provider lowers text first,
        // so "Unknown" in a query is caught here too.
        if (text.contains(QStringLiteral("unknown")))
            return std::nullopt;
        // The first component is the UTF-16 length. Lowered "lease" therefore gives {5, 1, 0.5},
        // which the provider hands back as floats.
        return std::vector<double>{double(text.size()), 1, 0.5};
    }

    QStringList asked() const
    {
        const std::lock_guard lock(m_mutex);
        return m_asked;
    }

    // Called on every question after it is recorded. The cancellation test uses it to cancel while
    // the first text is being embedded.
    std::function<void()> onAsk;

private:
    mutable std::mutex m_mutex;
    mutable QStringList m_asked;
};

// A word-vector resource of a few words, one vector each, weighed alike and with no
// common component; words are given in byte order.
QByteArray wordVectorResource(const QList<std::pair<QByteArray, std::vector<float>>> &words)
{
    // The dimension is taken from the first word's vector. So the list must not be empty, and
    // every vector must have that many components.
    const std::uint32_t dimension = std::uint32_t(words.first().second.size());
    QByteArray pool;
    // offsets holds wordCount + 1 boundaries into the pool, and word i spans offsets[i] to
    // offsets[i+1]. For "cafe" then "muller" it becomes {0, 4, 10}.
    std::vector<std::uint32_t> offsets {0};
    std::vector<float> vectors;
    for (const auto &[word, vector] : words) {
        pool += word;
        offsets.push_back(std::uint32_t(pool.size()));
        vectors.insert(vectors.end(), vector.begin(), vector.end());
    }
    const std::vector<float> common(dimension, 0.0f);
    const std::vector<float> weights(size_t(words.size()), 1.0f);
    // Zero-initialised, so any header field the helper does not set is written as zeros.
    WordVectorFormat::Header header {};
    std::memcpy(header.magic, WordVectorFormat::magic, sizeof header.magic);
    header.wordCount = std::uint32_t(words.size());
    header.dimension = dimension;
    header.poolSize = std::uint32_t(pool.size());
    const auto bytes = [](const auto &values) {
        return QByteArray(reinterpret_cast<const char *>(values.data()), qsizetype(values.size() * sizeof values[0]));
    };
    // After the header come the common component, then every vector word after word, then one
    // weight per word, then the offsets and finally the pool bytes. The truncated file below is
    // sized against this same layout.
    return QByteArray(reinterpret_cast<const char *>(&header), sizeof header) + bytes(common) + bytes(vectors)
        + bytes(weights) + bytes(offsets) + pool;
}

std::vector<std::vector<float>> embed(AppleEmbeddingProvider &provider, const QStringList &texts,
                                      CancellationToken token = CancellationToken())
{
    return awaitInEventLoop(provider.embed(texts, token));
}

TEST(AppleEmbeddingProvider, EmbedsEveryTextLowerCasedInOrder)
{
    const auto embedding = std::make_shared<RecordingEmbedding>();
    const auto provider = AppleEmbeddingProvider::make(embedding);
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->identifier(), QStringLiteral("apple/nlembedding-en"));
    EXPECT_EQ(provider->dimension(), 3);

    // The empty third text is still passed through and asked as an empty string, keeping three
    // outputs for three inputs.
    const std::vector<std::vector<float>> vectors =
        embed(*provider, {QStringLiteral("Lease"), QStringLiteral("\u0130STANBUL Stra\u00dfe \u1E9E"), QString()});
    // Full case mapping without a locale: the dotted capital I becomes i and a combining dot.
    EXPECT_EQ(embedding->asked(), (QStringList{QStringLiteral("lease"),
                                              QStringLiteral("i\u0307stanbul stra\u00dfe \u00df"), QString()}));
    ASSERT_EQ(vectors.size(), 3u);
    EXPECT_EQ(vectors[0], (std::vector<float>{5, 1, 0.5}));
    EXPECT_EQ(vectors[1].size(), 3u);

    // Texts that differ only in letter case get equal vectors. embedQuery on a single text agrees
    // with the batch result for its lowered form.
    EXPECT_EQ(embed(*provider, {QStringLiteral("LEASE")}), embed(*provider, {QStringLiteral("lease")}));
    EXPECT_EQ(awaitInEventLoop(provider->embedQuery(QStringLiteral("LeAsE"), CancellationToken())),
              vectors[0]);
}

TEST(AppleEmbeddingProvider, AnEmptyListAsksTheEmbeddingNothing)
{
    const auto embedding = std::make_shared<RecordingEmbedding>();
    // With no texts the result is empty and vector() is never called.
    EXPECT_TRUE(embed(*AppleEmbeddingProvider::make(embedding), {}).empty());
    EXPECT_TRUE(embedding->asked().isEmpty());
}

// A passage without a known word (an annex in Hebrew) must not cost the passages batched
// with it their vectors.
TEST(AppleEmbeddingProvider, ATextWithoutAVectorGetsAnEmptyOneAndTheOthersTheirs)
{
    const auto embedding = std::make_shared<RecordingEmbedding>();
    const auto provider = AppleEmbeddingProvider::make(embedding);
    const std::vector<std::vector<float>> vectors =
        embed(*provider, {QStringLiteral("a"), QStringLiteral("an unknown word"), QStringLiteral("bc")});
    // The middle text leaves an empty vector in its place rather than shortening the list, so
    // results stay aligned with inputs by index.
    EXPECT_EQ(vectors, (std::vector<std::vector<float>>{{1, 1, 0.5}, {}, {2, 1, 0.5}}));
    EXPECT_EQ(embedding->asked(), (QStringList{QStringLiteral("a"), QStringLiteral("an unknown word"),
                                              QStringLiteral("bc")}));
}

// The built-in embedding never talks to Ollama, so its failure never names it.
TEST(AppleEmbeddingProvider, AQueryWithoutAVectorFailsInItsOwnWords)
{
    const auto provider = AppleEmbeddingProvider::make(std::make_shared<RecordingEmbedding>());
    try {
        // embed leaves an empty vector for a text it cannot embed, but embedQuery must turn a
        // missing vector into an ExtractionError.
        awaitInEventLoop(provider->embedQuery(QStringLiteral("Unknown"), CancellationToken()));
        FAIL() << "expected ExtractionError";
    } catch (const ExtractionError &error) {
        EXPECT_EQ(errorDescription(error), QStringLiteral("The built-in embedding could not embed this text"));
    }
}

TEST(AppleEmbeddingProvider, StopsBetweenTextsWhenCancelled)
{
    const auto embedding = std::make_shared<RecordingEmbedding>();
    CancellationSource source;
    // The cancel happens inside the first vector() call, so the provider must check the token
    // before each text. "a" is asked and "b" is not, and the whole embed throws instead of
    // returning a partial list.
    embedding->onAsk = [source] { source.cancel(); };
    const auto provider = AppleEmbeddingProvider::make(embedding);
    EXPECT_THROW(embed(*provider, {QStringLiteral("a"), QStringLiteral("b")}, source.token()), CancellationError);
    EXPECT_EQ(embedding->asked(), QStringList{QStringLiteral("a")});
}

TEST(AppleEmbeddingProvider, DoesNotExistWithoutAnEnglishSentenceEmbedding)
{
    // make refuses a null embedding instead of building a provider that could not answer.
    EXPECT_EQ(AppleEmbeddingProvider::make(nullptr), nullptr);

    const TemporaryFolder folder;
    EXPECT_EQ(SIFSentenceEmbedding::english(folder.filePath(QStringLiteral("missing.bin"))), nullptr);
    EXPECT_EQ(SIFSentenceEmbedding::english(QString()), nullptr);
    EXPECT_EQ(SIFSentenceEmbedding::english(folder.write(QStringLiteral("text.bin"), "not word vectors")), nullptr);
    // A header that promises more than the file holds.
    WordVectorFormat::Header header {};
    std::memcpy(header.magic, WordVectorFormat::magic, sizeof header.magic);
    // These sizes need 400 bytes of common component, 4000 of vectors, 40 of weights, 44 of
    // offsets and 40 of pool, 4524 in all after the header. Only 4000 zero bytes follow, so both
    // the embedding and the bare table must reject the file.
    header.wordCount = 10;
    header.dimension = 100;
    header.poolSize = 40;
    const QString truncated = folder.write(QStringLiteral("truncated.bin"),
                                           QByteArray(reinterpret_cast<const char *>(&header), sizeof header)
                                               + QByteArray(4000, '\0'));
    EXPECT_EQ(SIFSentenceEmbedding::english(truncated), nullptr);
    EXPECT_EQ(WordVectorTable::open(truncated), nullptr);
}

// The vocabulary has no accents: café, Müller and Zürich would have no vector at all.
TEST(SIFSentenceEmbedding, FindsAWordByItsFoldedFormWhenTheExactOneIsMissing)
{
    const TemporaryFolder folder;
    const QString resource = folder.write(QStringLiteral("words.bin"),
                                          wordVectorResource({{"cafe", {1, 0, 0}},
                                                              {"muller", {0, 1, 0}},
                                                              {"resume", {0, 0, 1}},
                                                              {"r\xc3\xa9sum\xc3\xa9", {1, 1, 0}},
                                                              {"zurich", {1, 0, 1}}}));
    const std::shared_ptr<const SIFSentenceEmbedding> embedding = SIFSentenceEmbedding::english(resource);
    ASSERT_NE(embedding, nullptr);
    struct Case {
        QString text;
        std::optional<std::vector<double>> vector;
    };
    // The expected values are the table vectors themselves, since the helper gives every word
    // weight 1 and a zero common component.
    const Case cases[] = {
        {QStringLiteral("caf\u00e9"), std::vector<double>{1, 0, 0}},
        // Decomposed: e and a combining acute accent.
        {QStringLiteral("cafe\u0301"), std::vector<double>{1, 0, 0}},
        {QStringLiteral("z\u00fcrich"), std::vector<double>{1, 0, 1}},
        // Folded by its parts between apostrophes too.
        {QStringLiteral("m\u00fcller's"), std::vector<double>{0, 1, 0}},
        // A word the table holds as written keeps its own vector.
        {QStringLiteral("r\u00e9sum\u00e9"), std::vector<double>{1, 1, 0}},
        {QStringLiteral("resume"), std::vector<double>{0, 0, 1}},
        {QStringLiteral("\u05e0\u05e1\u05e4\u05d7"), std::nullopt},
    };
    // A text with no word the table holds, even after folding, must give no vector at all rather
    // than zeros.
    for (const Case &testCase : cases)
        EXPECT_EQ(embedding->vector(testCase.text), testCase.vector) << testCase.text.toStdString();

    // Through the provider, whatever the letter case.
    const auto provider = AppleEmbeddingProvider::make(embedding);
    // Capitals are lowered by the provider and accents folded by the embedding, so both spellings
    // reach the same three table words.
    EXPECT_EQ(embed(*provider, {QStringLiteral("Caf\u00e9 M\u00dcLLER Z\u00fcrich")}),
              embed(*provider, {QStringLiteral("cafe muller zurich")}));
}

}
