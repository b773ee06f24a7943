#pragma once

#include "App/Semantic/PendingEmbeddingChunk.h"
#include "Model/SearchResult.h"

#include <QList>
#include <QString>

#include <optional>

// What one semantic re-rank made of a result list. A re-rank never fails: a failure is
// told by failureMessage, and the caller logs and applies the outcome alike.
struct SemanticRerankOutcome {
    // The considered results in their new order followed by the others unchanged, or the
    // input list as it came.
    QList<SearchResult> results;
    // The leading results looked at: the smaller of topN and the number of results.
    qsizetype candidateCount = 0;
    // Considered documents that got a meaning score; 0 whenever the order was left alone.
    qsizetype coveredCount = 0;
    // At most warmCap passages still without a stored vector, for the warm-up; none that
    // the provider just said it has no vector for.
    QList<PendingEmbeddingChunk> pendingChunks;
    // The sentence of the error that stopped the re-rank; absent on success, on
    // cancellation and when the re-rank gave up quietly.
    std::optional<QString> failureMessage;

    friend bool operator==(const SemanticRerankOutcome &, const SemanticRerankOutcome &) = default;
};
