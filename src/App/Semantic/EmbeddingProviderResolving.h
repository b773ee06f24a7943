#pragma once

#include "Support/CancellationToken.h"

#include <qcoro/qcorotask.h>

#include <memory>

class EmbeddingProviding;

// The embedding provider of semantic re-ranking, chosen once and kept: the configured
// local Ollama model when the server has it and it is a local model file, else the
// built-in embedding, else none. The search model only takes what is already chosen, so
// a search never waits for the choice.
class EmbeddingProviderResolving {
public:
    virtual ~EmbeddingProviderResolving() = default;

    // The chosen provider, choosing first when nothing is chosen yet. Never fails but for a
    // cancellation, which leaves nothing chosen.
    virtual QCoro::Task<std::shared_ptr<EmbeddingProviding>> currentProvider(CancellationToken token) = 0;
    // The provider already chosen, or nothing while unchosen; never makes a request.
    virtual std::shared_ptr<EmbeddingProviding> resolvedProvider() const = 0;
    // Forgets the choice; the next currentProvider() chooses again.
    virtual void invalidate() = 0;
};
