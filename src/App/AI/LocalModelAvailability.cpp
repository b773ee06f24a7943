/*
 * Builds availability values and maps each reason a model is unavailable to the sentence shown to
 * the person.
 */
#include "App/AI/LocalModelAvailability.h"

LocalModelAvailability LocalModelAvailability::available(QString modelName)
{
    return {std::nullopt, std::move(modelName)};
}

LocalModelAvailability LocalModelAvailability::unavailable(Reason reason, QString modelName)
{
    return {reason, std::move(modelName)};
}

QString LocalModelAvailability::sentence() const
{
    // An available model has no sentence, so callers can test the result for emptiness.
    if (!unavailableReason)
        return QString();
    switch (*unavailableReason) {
    case Reason::ServerUnreachable:
        return QStringLiteral("AI search with a model needs a local Ollama server on this computer.");
    case Reason::NoModelChosen:
        return QStringLiteral("Choose a local model for AI search in Settings > Search.");
    case Reason::ModelNotInstalled:
        return QStringLiteral(
            "The local model for AI search is not installed. Install it with Ollama, then try again.");
    // Reason::Unavailable, and any value outside the listed reasons, falls through to the generic
    // sentence.
    case Reason::Unavailable:
        break;
    }
    return QStringLiteral("The local model is unavailable right now.");
}
