/*
 * Gives the default query embedding: the one text is embedded as a batch and its first vector is
 * taken.
 */
#include "App/AI/EmbeddingProviding.h"

QCoro::Task<std::optional<std::vector<float>>> EmbeddingProviding::embedQuery(QString text, CancellationToken token)
{
    return firstVector(embed(QStringList{std::move(text)}, std::move(token)));
}

QCoro::Task<std::optional<std::vector<float>>>
EmbeddingProviding::firstVector(QCoro::Task<std::vector<std::vector<float>>> embedding)
{
    std::vector<std::vector<float>> vectors = co_await std::move(embedding);
    // An empty result yields nothing rather than failing.
    if (vectors.empty())
        co_return std::nullopt;
    co_return std::move(vectors.front());
}
