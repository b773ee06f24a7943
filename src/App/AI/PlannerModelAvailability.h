#pragma once

#include "App/AI/LocalAIConfiguration.h"
#include "App/AI/LocalModelAvailability.h"
#include "App/AI/OllamaClient.h"
#include "Support/CancellationToken.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <memory>

class AppPreferences;

// The availability of the local model for AI search, kept as a cached state: an
// asynchronous check (the model list, then the local-only check) brings it up to date, and
// the planner reads it at once, without waiting and from any thread. Until a check has
// ended the model counts as unavailable "right now".
class PlannerModelAvailability {
public:
    explicit PlannerModelAvailability(std::shared_ptr<const OllamaClient> client);

    // The model chosen for AI search ("veltora.aiPlannerModel"), trimmed; empty when none
    // is chosen. Read anew on every call.
    static QString configuredModelName(const AppPreferences &preferences);
    static QString configuredModelName();

    LocalModelAvailability current() const;

    // Checks modelName at configuration's endpoint and keeps the answer, unless a check
    // started later has already been kept: the newest question wins, not the slowest
    // answer. Returns the answer of this check. The object may be destroyed meanwhile.
    QCoro::Task<LocalModelAvailability> refresh(LocalAIConfiguration configuration, QString modelName,
                                                CancellationToken token);

private:
    struct State;

    static QCoro::Task<LocalModelAvailability> runCheck(std::shared_ptr<const OllamaClient> client,
                                                        std::shared_ptr<State> state,
                                                        LocalAIConfiguration configuration, QString modelName,
                                                        CancellationToken token);

    std::shared_ptr<const OllamaClient> m_client;
    std::shared_ptr<State> m_state;
};
