#pragma once

#include "Support/CancellationToken.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A text-embedding provider: texts in, one vector of 32-bit floats per text out. Stored
// passage vectors are kept under identifier(), so vectors of different providers, models
// or input conventions never mix; a provider whose vectors change meaning must change
// its identifier. Implementations may be called from any thread, several calls at a time;
// the caller keeps the provider alive until a call ends.
class EmbeddingProviding {
public:
    virtual ~EmbeddingProviding() = default;

    virtual QString identifier() const = 0;

    // Exactly one vector per text, in input order. A text the provider can make no vector
    // of (the built-in embedding knows none of its words) gets an empty one, so that it
    // never costs the other texts theirs; any other failure fails the call as a whole.
    virtual QCoro::Task<std::vector<std::vector<float>>> embed(QStringList texts, CancellationToken token) = 0;

    // The vector of one search query; nothing when the provider returned none. By default
    // a query is embedded like a passage: the first vector of embed() of the one text.
    virtual QCoro::Task<std::optional<std::vector<float>>> embedQuery(QString text, CancellationToken token);

protected:
    // The first vector of an embedding of one text, or nothing when it came back empty.
    static QCoro::Task<std::optional<std::vector<float>>>
    firstVector(QCoro::Task<std::vector<std::vector<float>>> embedding);
};
