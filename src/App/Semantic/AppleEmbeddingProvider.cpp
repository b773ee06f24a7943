/*
 * Turns texts into float vectors through a shared SentenceEmbedding, running as background work.
 * embed lower-cases each text with ICU's root-locale full case mapping and asks the embedding for
 * its double vector, narrowed to float. Where the embedding has no vector, the entry is left
 * empty. A mutex shared by the job closures runs one provider's jobs one at a time. embedQuery
 * wraps a one-text embed and requires a non-empty first vector.
 */
#include "App/Semantic/AppleEmbeddingProvider.h"

#include "App/Semantic/SIFSentenceEmbedding.h"
#include "Model/ExtractionError.h"
#include "Support/WithBackgroundWork.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace {

QString fullLowerCase(const QString &text)
{
    // Aliases the QString's UTF-16 buffer without a terminator and without copying. toLower then
    // writes into its own buffer and leaves text untouched.
    icu::UnicodeString lowered(false, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    lowered.toLower(icu::Locale::getRoot());
    // The length comes from lowered, since full mapping can change it: "İ" lowers to two code
    // units.
    return QString(reinterpret_cast<const QChar *>(lowered.getBuffer()), lowered.length());
}

std::vector<std::vector<float>> embedAll(const SentenceEmbedding &embedding, const QStringList &texts,
                                         const CancellationToken &token)
{
    std::vector<std::vector<float>> vectors;
    vectors.reserve(size_t(texts.size()));
    for (const QString &text : texts) {
        // Checked before each text, so a cancellation discards the vectors already made in this
        // job.
        token.throwIfCancelled();
        const std::optional<std::vector<double>> vector = embedding.vector(fullLowerCase(text));
        if (vector)
            vectors.emplace_back(vector->begin(), vector->end());
        else
            vectors.emplace_back();
    }
    return vectors;
}

}

std::shared_ptr<AppleEmbeddingProvider> AppleEmbeddingProvider::make(std::shared_ptr<const SentenceEmbedding> embedding)
{
    // A null embedding means there is no built-in provider, so none is made.
    if (!embedding)
        return nullptr;
    return std::make_shared<AppleEmbeddingProvider>(std::move(embedding));
}

std::shared_ptr<const SentenceEmbedding> AppleEmbeddingProvider::standardEmbedding()
{
    return SIFSentenceEmbedding::english();
}

AppleEmbeddingProvider::AppleEmbeddingProvider(std::shared_ptr<const SentenceEmbedding> embedding)
    : m_embedding(std::move(embedding))
    , m_dimension(m_embedding->dimension())
{
}

QString AppleEmbeddingProvider::identifier() const
{
    return QStringLiteral("apple/nlembedding-en");
}

QCoro::Task<std::vector<std::vector<float>>> AppleEmbeddingProvider::embed(QStringList texts, CancellationToken token)
{
    // An empty list returns at once and starts no background work.
    if (texts.isEmpty())
        co_return std::vector<std::vector<float>>();
    // The job owns what it touches: a caller that stopped waiting (a deadline) may let the
    // provider go while the job still runs.
    auto work = withBackgroundWork(
        [embedding = m_embedding, serial = m_serial, texts](const CancellationToken &jobToken) {
            // The mutex is held through its own shared pointer, so serialisation holds even after
            // the provider is destroyed.
            const std::lock_guard lock(*serial);
            return embedAll(*embedding, texts, jobToken);
        },
        token);
    co_return co_await work;
}

QCoro::Task<std::optional<std::vector<float>>> AppleEmbeddingProvider::embedQuery(QString text, CancellationToken token)
{
    return requireVector(embed(QStringList{std::move(text)}, std::move(token)));
}

QCoro::Task<std::optional<std::vector<float>>>
AppleEmbeddingProvider::requireVector(QCoro::Task<std::vector<std::vector<float>>> embedding)
{
    // Both a missing first vector and an empty one, for a text without a known word, raise
    // ExtractionError.
    std::optional<std::vector<float>> vector = co_await firstVector(std::move(embedding));
    if (!vector || vector->empty())
        throw ExtractionError(QStringLiteral("The built-in embedding could not embed this text"));
    co_return vector;
}
