/*
 * Keeps the planner model's availability behind a mutex, inside a State that each running check
 * shares, so a check may outlive this object. Each check draws a ticket number before it awaits
 * the client. Afterwards it stores its answer only if no check with a higher ticket has been
 * stored yet. current() only reads; it never waits for a check.
 */
#include "App/AI/PlannerModelAvailability.h"

#include "Model/AppPreferences.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdint>

struct PlannerModelAvailability::State {
    mutable QMutex mutex;
    LocalModelAvailability availability;
    // startedChecks counts the checks begun so far; keptCheck is the ticket of the stored answer,
    // and it is 0 before any check has been stored.
    std::uint64_t startedChecks = 0;
    std::uint64_t keptCheck = 0;
};

namespace {

const QString plannerModelKey = QStringLiteral("veltora.aiPlannerModel");

}

PlannerModelAvailability::PlannerModelAvailability(std::shared_ptr<const OllamaClient> client)
    : m_client(std::move(client))
    , m_state(std::make_shared<State>())
{
}

QString PlannerModelAvailability::configuredModelName(const AppPreferences &preferences)
{
    return preferences.stringValue(plannerModelKey).value_or(QString()).trimmed();
}

QString PlannerModelAvailability::configuredModelName()
{
    return configuredModelName(AppPreferences::defaults());
}

LocalModelAvailability PlannerModelAvailability::current() const
{
    const QMutexLocker lock(&m_state->mutex);
    return m_state->availability;
}

QCoro::Task<LocalModelAvailability> PlannerModelAvailability::refresh(LocalAIConfiguration configuration,
                                                                      QString modelName, CancellationToken token)
{
    return runCheck(m_client, m_state, std::move(configuration), std::move(modelName), std::move(token));
}

QCoro::Task<LocalModelAvailability> PlannerModelAvailability::runCheck(std::shared_ptr<const OllamaClient> client,
                                                                       std::shared_ptr<State> state,
                                                                       LocalAIConfiguration configuration,
                                                                       QString modelName, CancellationToken token)
{
    std::uint64_t check = 0;
    {
        const QMutexLocker lock(&state->mutex);
        // The ticket is drawn before the await, so the order of starting, not the order of
        // finishing, decides which answer is kept.
        check = ++state->startedChecks;
    }
    // If this await throws, for instance on a cancellation, nothing is stored and the ticket is
    // simply lost.
    const LocalModelAvailability availability
        = co_await client->chatModelAvailability(std::move(configuration), std::move(modelName), token);
    {
        const QMutexLocker lock(&state->mutex);
        // Example: checks 1 and 2 start, and check 2 answers first, so keptCheck becomes 2. When
        // check 1 answers later, 1 > 2 is false, so its answer is returned to its own caller but
        // not stored.
        if (check > state->keptCheck) {
            state->keptCheck = check;
            state->availability = availability;
        }
    }
    co_return availability;
}
