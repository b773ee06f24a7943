#pragma once

#include "App/Semantic/EmbeddingProviderResolving.h"

#include <functional>
#include <memory>

class AppPreferences;

// Chooses the embedding provider of semantic re-ranking and keeps the choice until
// invalidate(): the Ollama model set under "veltora.embeddingModel" when the local server
// lists it and the local-only check accepts it, else the built-in embedding, else none.
// Every failure on the way only leads to the next choice and is not reported; nothing is
// retried, so a fallback stays until invalidate(). The settings are read when a choice
// begins, never watched.
//
// A choice costs up to two requests to the server ("api/tags", then "api/show"), and the
// resolver is not held while they run: a currentProvider() that comes meanwhile finds
// nothing chosen and makes a choice of its own, and of these the one that ends last is
// kept. A choice that began before the latest invalidate() is still returned to its
// caller but not kept: it read the settings that the invalidation was made to replace, and
// ending late it would overwrite the choice of the refresh that followed.
//
// Safe to call from any thread; a running choice may outlive the resolver.
class EmbeddingProviderResolver final : public EmbeddingProviderResolving {
public:
    // Makes the built-in provider, or nothing when there is no built-in embedding.
    using BuiltInFactory = std::function<std::shared_ptr<EmbeddingProviding>()>;

    // The application's: its settings and the built-in embedding it ships.
    EmbeddingProviderResolver();
    // preferences must outlive the resolver.
    EmbeddingProviderResolver(AppPreferences &preferences, BuiltInFactory builtIn);
    ~EmbeddingProviderResolver() override;

    QCoro::Task<std::shared_ptr<EmbeddingProviding>> currentProvider(CancellationToken token) override;
    std::shared_ptr<EmbeddingProviding> resolvedProvider() const override;
    void invalidate() override;

private:
    struct State;

    static QCoro::Task<std::shared_ptr<EmbeddingProviding>> provide(std::shared_ptr<State> state,
                                                                    CancellationToken token);

    std::shared_ptr<State> m_state;
};
