#pragma once

#include "Model/MaroviError.h"

// The error of AI planning and AI execution; each case carries the sentence shown in
// place of results. A cancellation is never one of these.
class AISearchPlannerError : public MaroviError {
public:
    enum class Kind { unavailable, invalidResponse, noSearchTerms, timedOut };

    // The planner cannot plan now; `message` says why.
    static AISearchPlannerError unavailable(QString message);
    // The words a planner produced form no query.
    static AISearchPlannerError invalidResponse();
    // A plan with neither a query nor any narrowing.
    static AISearchPlannerError noSearchTerms();
    // The local model did not plan within its time.
    static AISearchPlannerError timedOut();

    Kind kind() const noexcept { return m_kind; }

    // The same case, and for `unavailable` the same message.
    friend bool operator==(const AISearchPlannerError &a, const AISearchPlannerError &b)
    {
        return a.m_kind == b.m_kind && a.message() == b.message();
    }

private:
    AISearchPlannerError(Kind kind, QString message);

    Kind m_kind;
};
