#include "App/Semantic/SemanticReranker.h"

#include "App/AI/EmbeddingProviding.h"
#include "Model/Chunked.h"
#include "Model/EmbeddingVectorCodec.h"
#include "Model/ExtractionError.h"
#include "Model/MaroviError.h"
#include "Query/SearchQueryParseError.h"
#include "Query/SearchQueryPlan.h"
#include "Query/SemanticChunker.h"
#include "Query/SemanticScoring.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/CancellationError.h"
#include "Support/WithBackgroundWork.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The k of reciprocal-rank fusion: large enough that the first few places of either order
// do not drown out agreement further down.
constexpr double fusionConstant = 60;

class SemanticRerankError : public MaroviError {
public:
    static SemanticRerankError budgetExhausted()
    {
        return SemanticRerankError(QStringLiteral("Embedding time budget expired"));
    }

private:
    using MaroviError::MaroviError;
};

// The passages of the documents of one read, in the order of ids, each with its index
// among its document's passages and its text hash.
QList<PendingEmbeddingChunk> passagesOf(const QList<qint64> &ids, const QHash<qint64, QString> &texts)
{
    QList<PendingEmbeddingChunk> passages;
    for (const qint64 id : ids) {
        const QString text = texts.value(id);
        if (text.isEmpty())
            continue;
        const QStringList chunks = SemanticChunker::chunks(text);
        for (qsizetype index = 0; index < chunks.size(); ++index)
            passages.append({id, index, SemanticChunker::textHash(chunks[index]), chunks[index]});
    }
    return passages;
}

// A stored vector stands for a passage only while the passage reads as it did when the
// vector was made, and only when the vector can be ranked at all.
const DocumentEmbedding *reusableVector(const QList<DocumentEmbedding> &stored, const PendingEmbeddingChunk &passage)
{
    for (const DocumentEmbedding &embedding : stored) {
        if (embedding.chunkIndex == passage.chunkIndex)
            return embedding.textHash == passage.textHash && EmbeddingVectorCodec::isValid(embedding.vector)
                ? &embedding
                : nullptr;
    }
    return nullptr;
}

// What the query means, without the words it excludes: its positive words and phrases,
// or the text as typed when it is no valid query.
QString queryText(const QString &query)
{
    try {
        return SearchQueryPlan::make(query).highlightTerms.join(u' ');
    } catch (const SearchQueryParseError &) {
        return query;
    }
}

QList<PendingEmbeddingChunk> leading(const QList<PendingEmbeddingChunk> &chunks, qsizetype count)
{
    return chunks.first(std::clamp<qsizetype>(count, 0, chunks.size()));
}

std::chrono::nanoseconds remainingBudget(const SemanticReranker &reranker, BootClock::time_point start)
{
    return reranker.timeBudget - (reranker.clock.now() - start);
}

// The order of the considered results (their indices) by reciprocal-rank fusion of their
// keyword order with the meaning order of those that have a score. Both sorts break ties
// by keyword position, so they are total and the outcome does not depend on the sort.
std::vector<qsizetype> fusedOrder(const std::vector<std::optional<float>> &scores)
{
    const qsizetype count = qsizetype(scores.size());
    std::vector<qsizetype> byMeaning;
    for (qsizetype i = 0; i < count; ++i) {
        if (scores[size_t(i)])
            byMeaning.push_back(i);
    }
    std::sort(byMeaning.begin(), byMeaning.end(), [&](qsizetype a, qsizetype b) {
        const float scoreOfA = *scores[size_t(a)];
        const float scoreOfB = *scores[size_t(b)];
        return scoreOfA != scoreOfB ? scoreOfA > scoreOfB : a < b;
    });

    std::vector<double> fused(static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i)
        fused[size_t(i)] = 1.0 / (fusionConstant + double(i + 1));
    for (size_t place = 0; place < byMeaning.size(); ++place)
        fused[size_t(byMeaning[place])] += 1.0 / (fusionConstant + double(place + 1));

    std::vector<qsizetype> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return fused[size_t(a)] != fused[size_t(b)] ? fused[size_t(a)] > fused[size_t(b)] : a < b;
    });
    return order;
}

}

QCoro::Task<SemanticRerankOutcome> SemanticReranker::rerank(QString query, QList<SearchResult> results,
                                                            std::shared_ptr<EmbeddingProviding> provider,
                                                            CancellationToken token) const
{
    return run(*this, std::move(query), std::move(results), std::move(provider), std::move(token));
}

QCoro::Task<void> SemanticReranker::warmCache(QList<PendingEmbeddingChunk> chunks,
                                              std::shared_ptr<EmbeddingProviding> provider,
                                              CancellationToken token) const
{
    return warm(*this, std::move(chunks), std::move(provider), std::move(token));
}

QList<SearchResult> SemanticReranker::reassigningRanksPositionally(const QList<SearchResult> &results)
{
    QList<double> ranks;
    for (const SearchResult &result : results) {
        if (result.rank)
            ranks.append(*result.rank);
    }
    std::sort(ranks.begin(), ranks.end());
    const double last = ranks.isEmpty() ? 0 : ranks.last();

    QList<SearchResult> ranked;
    ranked.reserve(results.size());
    for (qsizetype i = 0; i < results.size(); ++i) {
        SearchResult result = results[i];
        result.rank = i < ranks.size() ? ranks[i] : last + double(i - ranks.size() + 1);
        result.ocrMatchExpression.reset();
        ranked.append(std::move(result));
    }
    return ranked;
}

QCoro::Task<SemanticRerankOutcome> SemanticReranker::run(SemanticReranker self, QString query,
                                                         QList<SearchResult> results,
                                                         std::shared_ptr<EmbeddingProviding> provider,
                                                         CancellationToken token)
{
    const BootClock::time_point start = self.clock.now();
    const qsizetype considered = std::clamp<qsizetype>(self.topN, 0, results.size());
    const SemanticRerankOutcome unchanged{results, considered, 0, {}, std::nullopt};
    if (considered < 2 || query.isEmpty())
        co_return unchanged;

    QList<qint64> ids;
    for (qsizetype i = 0; i < considered; ++i)
        ids.append(results[i].id);

    QList<PendingEmbeddingChunk> passages;
    for (const QList<qint64> &batch : chunked(ids, self.contentReadBatchSize)) {
        if (token.isCancelled())
            co_return unchanged;
        try {
            auto read = withBackgroundWork(
                [store = self.store, batch, limit = self.chunkingContentLimit] {
                    return passagesOf(batch, store->contents(batch, limit));
                },
                token);
            passages += co_await read;
        } catch (const std::exception &) {
            // Without the texts there is nothing to rank by; the keyword order stands.
            co_return unchanged;
        }
    }

    const QString identifier = provider->identifier();
    QHash<qint64, QList<DocumentEmbedding>> stored;
    try {
        auto fetch = withBackgroundWork(
            [store = self.store, ids, identifier] { return store->fetchEmbeddings(ids, identifier); }, token);
        stored = co_await fetch;
    } catch (const CancellationError &) {
        co_return unchanged;
    } catch (const std::exception &) {
        // As if nothing were stored: every passage is embedded afresh.
    }

    QHash<qint64, std::vector<std::vector<float>>> vectors;
    QList<PendingEmbeddingChunk> pending;
    for (const PendingEmbeddingChunk &passage : std::as_const(passages)) {
        if (const DocumentEmbedding *reusable = reusableVector(stored.value(passage.documentID), passage))
            vectors[passage.documentID].push_back(reusable->vector);
        else
            pending.append(passage);
    }

    std::vector<float> queryVector;
    try {
        const std::chrono::nanoseconds remaining = remainingBudget(self, start);
        if (remaining <= 0ns)
            throw SemanticRerankError::budgetExhausted();
        auto embedding = withDeadline(
            remaining, SemanticRerankError::budgetExhausted(),
            [provider, text = queryText(query)](CancellationToken operation) {
                return provider->embedQuery(text, operation);
            },
            token, self.clock.sleep);
        std::optional<std::vector<float>> embedded = co_await embedding;
        if (!embedded || !EmbeddingVectorCodec::isValid(*embedded))
            throw ExtractionError(QStringLiteral("Embedding provider returned an invalid query vector"));
        queryVector = std::move(*embedded);
    } catch (const SemanticRerankError &error) {
        co_return SemanticRerankOutcome{results, considered, 0, leading(pending, self.warmCap), error.message()};
    } catch (const CancellationError &) {
        co_return unchanged;
    } catch (const std::exception &error) {
        co_return SemanticRerankOutcome{results, considered, 0, {}, errorDescription(error)};
    }

    if (!pending.isEmpty()) {
        // With no time left the stored vectors alone rank, and every other passage waits
        // for the warm-up.
        const std::chrono::nanoseconds remaining = remainingBudget(self, start);
        if (remaining > 0ns) {
            auto embedding = embedBatches(self, pending, provider, remaining, token);
            const BatchAnswers answers = co_await embedding;
            const QList<DocumentEmbedding> &made = answers.vectors;
            QSet<std::pair<qint64, qint64>> answered = answers.declined;
            if (!made.isEmpty()) {
                try {
                    // Not tied to the task: vectors already paid for are kept even when
                    // the search moved on.
                    auto write = withBackgroundWork(
                        [store = self.store, made, identifier] { store->upsertEmbeddings(made, identifier); },
                        CancellationToken());
                    co_await write;
                } catch (const std::exception &) {
                    // They still rank this time; the next re-rank embeds them again.
                }
                for (const DocumentEmbedding &embedding : made) {
                    vectors[embedding.documentID].push_back(embedding.vector);
                    answered.insert({embedding.documentID, embedding.chunkIndex});
                }
            }
            // A passage the provider has no vector for (a text without a known word) is
            // neither stored, which would pass it off as embedded, nor handed to the
            // warm-up, which would get the same answer moments later; the next re-rank
            // asks again, at the cost of one passage in a batch it makes anyway.
            pending.removeIf([&](const PendingEmbeddingChunk &passage) {
                return answered.contains({passage.documentID, passage.chunkIndex});
            });
        }
    }

    std::vector<std::optional<float>> scores(static_cast<size_t>(considered));
    qsizetype covered = 0;
    for (qsizetype i = 0; i < considered; ++i) {
        std::optional<float> best;
        for (const std::vector<float> &vector : vectors.value(results[i].id)) {
            const float similarity = SemanticScoring::cosineSimilarity(queryVector, vector);
            // Components so large that their squares overflow give no number; such a
            // passage cannot be placed.
            if (!std::isnan(similarity) && (!best || similarity > *best))
                best = similarity;
        }
        scores[size_t(i)] = best;
        covered += best ? 1 : 0;
    }
    if (covered == 0)
        co_return SemanticRerankOutcome{results, considered, 0, leading(pending, self.warmCap), std::nullopt};

    QList<SearchResult> reordered;
    reordered.reserve(considered);
    for (const qsizetype index : fusedOrder(scores))
        reordered.append(results[index]);
    QList<SearchResult> combined = reassigningRanksPositionally(reordered);
    combined += results.mid(considered);
    co_return SemanticRerankOutcome{combined, considered, covered, leading(pending, self.warmCap), std::nullopt};
}

QCoro::Task<SemanticReranker::BatchAnswers> SemanticReranker::embedBatches(SemanticReranker self,
                                                                          QList<PendingEmbeddingChunk> pending,
                                                                          std::shared_ptr<EmbeddingProviding> provider,
                                                                          std::chrono::nanoseconds budget,
                                                                          CancellationToken token)
{
    const BootClock::time_point start = self.clock.now();
    BatchAnswers collected;
    for (const QList<PendingEmbeddingChunk> &batch : chunked(pending, self.embedBatchSize)) {
        if (token.isCancelled())
            break;
        const std::chrono::nanoseconds remaining = budget - (self.clock.now() - start);
        if (remaining <= 0ns)
            break;
        QStringList texts;
        for (const PendingEmbeddingChunk &passage : batch)
            texts.append(passage.text);
        std::vector<std::vector<float>> vectors;
        try {
            auto embedding = withDeadline(
                remaining, SemanticRerankError::budgetExhausted(),
                [provider, texts](CancellationToken operation) { return provider->embed(texts, operation); }, token,
                self.clock.sleep);
            vectors = co_await embedding;
        } catch (...) {
            // A failed, late or cancelled batch ends the embedding; what came before counts.
            break;
        }
        if (vectors.size() != size_t(batch.size()))
            break;
        for (qsizetype i = 0; i < batch.size(); ++i) {
            if (vectors[size_t(i)].empty())
                collected.declined.insert({batch[i].documentID, batch[i].chunkIndex});
            else if (EmbeddingVectorCodec::isValid(vectors[size_t(i)]))
                collected.vectors.append({batch[i].documentID, batch[i].chunkIndex, batch[i].textHash,
                                          std::move(vectors[size_t(i)])});
        }
    }
    co_return collected;
}

QCoro::Task<void> SemanticReranker::warm(SemanticReranker self, QList<PendingEmbeddingChunk> chunks,
                                         std::shared_ptr<EmbeddingProviding> provider, CancellationToken token)
{
    for (const QList<PendingEmbeddingChunk> &batch : chunked(leading(chunks, self.warmCap), self.embedBatchSize)) {
        if (token.isCancelled())
            co_return;
        QStringList texts;
        for (const PendingEmbeddingChunk &passage : batch)
            texts.append(passage.text);
        std::vector<std::vector<float>> vectors;
        try {
            auto embedding = provider->embed(texts, token);
            vectors = co_await embedding;
        } catch (...) {
            co_return;
        }
        if (vectors.size() != size_t(batch.size()))
            co_return;
        QList<DocumentEmbedding> records;
        for (qsizetype i = 0; i < batch.size(); ++i) {
            if (EmbeddingVectorCodec::isValid(vectors[size_t(i)]))
                records.append({batch[i].documentID, batch[i].chunkIndex, batch[i].textHash,
                                std::move(vectors[size_t(i)])});
        }
        if (records.isEmpty())
            continue;
        try {
            auto write = withBackgroundWork(
                [store = self.store, records, identifier = provider->identifier()] {
                    store->upsertEmbeddings(records, identifier);
                },
                token);
            co_await write;
        } catch (...) {
            // A batch that could not be stored is embedded again by a later re-rank.
        }
    }
}
