#pragma once

#include "App/AI/EmbeddingProviding.h"
#include "App/Semantic/SentenceEmbedding.h"

#include <memory>
#include <mutex>

// The built-in embedding provider, named as the design names the operating system's: Linux
// has no system sentence embedding, so it stands on the one Marovi ships
// (SIFSentenceEmbedding). Its identifier stays "apple/nlembedding-en", under which its
// passage vectors are stored. Each text is lower-cased (full Unicode case mapping, no
// locale) before it is embedded, queries and passages alike, so letter case never changes
// a vector. Calls run in background work, one at a time per provider.
class AppleEmbeddingProvider final : public EmbeddingProviding {
public:
    // None without an English sentence embedding: then there is no built-in provider.
    static std::shared_ptr<AppleEmbeddingProvider> make(
        std::shared_ptr<const SentenceEmbedding> embedding = standardEmbedding());

    explicit AppleEmbeddingProvider(std::shared_ptr<const SentenceEmbedding> embedding);

    QString identifier() const override;
    // The embedding's vector length, read once at construction.
    int dimension() const { return m_dimension; }

    // A text without a known word gets an empty vector and the others theirs; fails only
    // with CancellationError, when token is cancelled between two texts. An empty list asks
    // the embedding nothing.
    QCoro::Task<std::vector<std::vector<float>>> embed(QStringList texts, CancellationToken token) override;
    // A query without a vector leaves nothing to rank by, which the person is told in the
    // built-in embedding's own words: ExtractionError "The built-in embedding could not
    // embed this text".
    QCoro::Task<std::optional<std::vector<float>>> embedQuery(QString text, CancellationToken token) override;

    static std::shared_ptr<const SentenceEmbedding> standardEmbedding();

private:
    static QCoro::Task<std::optional<std::vector<float>>>
    requireVector(QCoro::Task<std::vector<std::vector<float>>> embedding);

    std::shared_ptr<const SentenceEmbedding> m_embedding;
    int m_dimension;
    std::shared_ptr<std::mutex> m_serial = std::make_shared<std::mutex>();
};
