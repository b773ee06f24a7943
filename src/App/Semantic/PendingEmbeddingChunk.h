#pragma once

#include <QString>

// A passage that still has no usable stored vector: handed back by a re-rank that ran out
// of time so that the warm-up can embed and store it.
struct PendingEmbeddingChunk {
    qint64 documentID = 0;
    // The passage's position among the document's passages.
    qint64 chunkIndex = 0;
    // The hash of text (SemanticChunker::textHash), stored beside its vector.
    QString textHash;
    QString text;

    friend bool operator==(const PendingEmbeddingChunk &, const PendingEmbeddingChunk &) = default;
};
