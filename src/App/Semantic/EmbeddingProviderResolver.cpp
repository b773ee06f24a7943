#include "App/Semantic/EmbeddingProviderResolver.h"

#include "App/AI/LocalAIConfiguration.h"
#include "App/AI/LocalAIPrivacy.h"
#include "App/AI/OllamaClient.h"
#include "App/AI/OllamaEmbeddingClient.h"
#include "App/AI/OllamaModelNames.h"
#include "App/Semantic/AppleEmbeddingProvider.h"
#include "Model/AppPreferences.h"
#include "Support/CancellationError.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdint>
#include <exception>
#include <optional>

struct EmbeddingProviderResolver::State {
    State(AppPreferences &preferences, BuiltInFactory builtIn)
        : preferences(preferences)
        , builtIn(std::move(builtIn))
    {
    }

    AppPreferences &preferences;
    const BuiltInFactory builtIn;
    const std::shared_ptr<const PrivateHttpSession> session = LocalAIPrivacy::session();
    const OllamaClient tagsClient{session};

    mutable QMutex mutex;
    // Present once chosen; a chosen null records that no provider is available.
    std::optional<std::shared_ptr<EmbeddingProviding>> resolution;
    // Raised by every invalidate(), so a choice can tell whether one came after it began.
    std::uint64_t invalidations = 0;
};

namespace {

// Whether the server lists model and the local-only check accepts it, under the name as
// written. Any failure but a cancellation only means no.
QCoro::Task<bool> isUsableLocalModel(const OllamaClient &client, std::shared_ptr<const PrivateHttpSession> session,
                                     LocalAIConfiguration configuration, QString model, CancellationToken token)
{
    try {
        const QStringList installed = co_await client.availableModelNames(configuration, token);
        // A model that is not installed is never asked about.
        if (!OllamaModelNames::contains(installed, model))
            co_return false;
        co_await LocalAIPrivacy::requireLocalModel(std::move(session), configuration.endpoint, model, token);
        co_return true;
    } catch (const CancellationError &) {
        throw;
    } catch (const std::exception &) {
        co_return false;
    }
}

}

EmbeddingProviderResolver::EmbeddingProviderResolver()
    : EmbeddingProviderResolver(AppPreferences::defaults(), [] { return AppleEmbeddingProvider::make(); })
{
}

EmbeddingProviderResolver::EmbeddingProviderResolver(AppPreferences &preferences, BuiltInFactory builtIn)
    : m_state(std::make_shared<State>(preferences, std::move(builtIn)))
{
}

EmbeddingProviderResolver::~EmbeddingProviderResolver() = default;

QCoro::Task<std::shared_ptr<EmbeddingProviding>> EmbeddingProviderResolver::currentProvider(CancellationToken token)
{
    return provide(m_state, std::move(token));
}

std::shared_ptr<EmbeddingProviding> EmbeddingProviderResolver::resolvedProvider() const
{
    const QMutexLocker lock(&m_state->mutex);
    return m_state->resolution.value_or(nullptr);
}

void EmbeddingProviderResolver::invalidate()
{
    const QMutexLocker lock(&m_state->mutex);
    m_state->resolution.reset();
    ++m_state->invalidations;
}

QCoro::Task<std::shared_ptr<EmbeddingProviding>> EmbeddingProviderResolver::provide(std::shared_ptr<State> state,
                                                                                   CancellationToken token)
{
    std::uint64_t invalidationsBefore = 0;
    {
        const QMutexLocker lock(&state->mutex);
        if (state->resolution) {
            // A copy: QCoro moves from an lvalue given to co_return, which would empty
            // the kept choice.
            std::shared_ptr<EmbeddingProviding> kept = *state->resolution;
            co_return kept;
        }
        invalidationsBefore = state->invalidations;
    }
    const LocalAIConfiguration configuration = LocalAIConfiguration::current(state->preferences);
    const QString model = OllamaEmbeddingClient::configuredModelName(state->preferences);
    std::shared_ptr<EmbeddingProviding> provider;
    if (co_await isUsableLocalModel(state->tagsClient, state->session, configuration, model, token))
        provider = std::make_shared<OllamaEmbeddingClient>(configuration.endpoint, model, state->session);
    else if (state->builtIn)
        provider = state->builtIn();
    {
        const QMutexLocker lock(&state->mutex);
        if (state->invalidations == invalidationsBefore)
            state->resolution = provider;
    }
    co_return provider;
}
