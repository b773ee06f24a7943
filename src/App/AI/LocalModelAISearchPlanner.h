#pragma once

#include "App/AI/AISearchPlanning.h"
#include "App/AI/LocalAIConfiguration.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct AISearchIntent;
class OllamaClient;
class PlannerModelAvailability;

// Asks the local model (a chat model on the local Ollama server) for close alternative
// wording of a request's central topic and grounds the answer in Boolean queries for the
// local index. The model never answers the request and sees no more of the person's files
// than a few candidate titles and excerpts; quotations, exclusions, file types and dates
// stay the rules' and travel in the plan's narrowing. A request the model may not
// rephrase gets the rules' plan without asking it.
//
// Holds no state of its own: several calls may run at once, from any thread, each with its
// own question to the server.
class LocalModelAISearchPlanner final : public AISearchPlanning {
public:
    using ConfigurationProvider = std::function<LocalAIConfiguration()>;

    static QString summary() { return QStringLiteral("Local model • Related wording"); }
    // The system message of every call.
    static QString instructions();

    // The model is the one availability last checked; the endpoint is read from
    // configuration at every call.
    LocalModelAISearchPlanner(std::shared_ptr<const OllamaClient> client,
                              std::shared_ptr<const PlannerModelAvailability> availability,
                              ConfigurationProvider configuration = &currentConfiguration);

    // The cached availability of the local model, with its sentence when it cannot be asked.
    AISearchAvailability availabilityStatus() const override;
    bool usesIndexContext() const override { return true; }
    QCoro::Task<AISearchPlan> makePlan(QString request, double now, CancellationToken token) override;
    // Fails with AISearchPlannerError::unavailable while the model cannot be asked, with
    // OllamaClientError when the server fails or answers with anything but one to five
    // alternatives, with AISearchPlannerError::invalidResponse when the alternatives
    // form no query, and with SearchQueryParseError when that query does not parse.
    QCoro::Task<AISearchPlan> makePlan(QString request, QStringList context, double now,
                                       CancellationToken token) override;

    // The request with each required single word cut out wherever it stands as a whole
    // word, in any letter case: names and other words that every query enforces anyway
    // are not the model's to rephrase. Phrases and exclusions stay.
    static QString topicRequest(const QString &request, const AISearchIntent &intent);
    // The user message: the topic request and the context snippets as a JSON array.
    static QString prompt(const QString &topicRequest, const QStringList &context);

private:
    static LocalAIConfiguration currentConfiguration() { return LocalAIConfiguration::current(); }

    std::shared_ptr<const OllamaClient> m_client;
    std::shared_ptr<const PlannerModelAvailability> m_availability;
    ConfigurationProvider m_configuration;
};
