/*
 * Builds the planner's errors: each named constructor pairs a Kind with its message, a fixed
 * sentence except for unavailable, whose message comes from the caller and is moved into
 * MaroviError.
 */
#include "App/AI/AISearchPlannerError.h"

// The message goes to MaroviError, which holds it for message(); the kind is kept here for kind()
// and equality.
AISearchPlannerError::AISearchPlannerError(Kind kind, QString message)
    : MaroviError(std::move(message))
    , m_kind(kind)
{
}

AISearchPlannerError AISearchPlannerError::unavailable(QString message)
{
    return AISearchPlannerError(Kind::unavailable, std::move(message));
}

AISearchPlannerError AISearchPlannerError::invalidResponse()
{
    return AISearchPlannerError(
        Kind::invalidResponse,
        QStringLiteral("AI search could not produce a usable local query. Try a more specific request or switch to "
                       "Boolean mode."));
}

AISearchPlannerError AISearchPlannerError::noSearchTerms()
{
    return AISearchPlannerError(
        Kind::noSearchTerms,
        QStringLiteral("AI search could not identify strong search terms. Try naming a person, phrase, rule number, "
                       "or document topic."));
}

AISearchPlannerError AISearchPlannerError::timedOut()
{
    return AISearchPlannerError(Kind::timedOut, QStringLiteral("The local model took too long to plan the search."));
}
