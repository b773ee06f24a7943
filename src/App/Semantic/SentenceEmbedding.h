#pragma once

#include <QString>

#include <optional>
#include <vector>

// An English sentence embedding: one vector for one text. The built-in embedding provider
// asks it for every text, so that the provider's rules (lower-casing, failing a call for
// a text without a vector, cancellation) hold whatever embedding stands behind it.
// Implementations are immutable and may be asked from any thread.
class SentenceEmbedding {
public:
    virtual ~SentenceEmbedding() = default;

    virtual int dimension() const = 0;
    // The vector of text, dimension() long; none when the embedding cannot make one.
    virtual std::optional<std::vector<double>> vector(const QString &text) const = 0;
};
