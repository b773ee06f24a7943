#pragma once

#include "App/AI/AISearchPlanning.h"

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

// The planner of rules alone: the request parsed by AISearchIntent, its content query as
// the one query and its narrowing as the plan's. Always available, never fails, never
// reads the context and keeps no state; it is the first plan of every AI search and the
// fallback of the model planners.
class HeuristicAISearchPlanner final : public AISearchPlanning {
public:
    static QString summary() { return QStringLiteral("Local search"); }

    AISearchAvailability availabilityStatus() const override;
    bool usesIndexContext() const override { return false; }
    QCoro::Task<AISearchPlan> makePlan(QString request, double now, CancellationToken token) override;
    QCoro::Task<AISearchPlan> makePlan(QString request, QStringList context, double now,
                                       CancellationToken token) override;

    // The plan, at once: the request read at `now` in the person's calendar.
    static AISearchPlan plan(const QString &request, double now);
    static AISearchPlan plan(const QString &request, double now, const icu::Calendar &calendar);
};
