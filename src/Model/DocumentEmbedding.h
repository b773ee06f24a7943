#pragma once

#include <QString>

#include <vector>

// The embedding vector of one chunk of a document's text. The provider that computed it
// travels beside it.
struct DocumentEmbedding {
    qint64 documentID = 0;
    // The chunk's position in the document's text.
    qint64 chunkIndex = 0;
    // The hash of the chunk text the vector was computed from, 16 hexadecimal digits.
    QString textHash;
    std::vector<float> vector;

    friend bool operator==(const DocumentEmbedding &, const DocumentEmbedding &) = default;
};
