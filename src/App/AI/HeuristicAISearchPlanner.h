#pragma once

#include "App/AI/AISearchPlanning.h"
#include "Support/WallClock.h"

#include <unicode/uversion.h>

#include <functional>

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

// The planner of rules alone: the request parsed by AISearchIntent, its content query as
// the one query and its narrowing as the plan's. Always available, never fails, never
// reads the context and keeps no state; it is the first plan of every AI search and the
// fallback of the model planners.
class HeuristicAISearchPlanner final : public AISearchPlanning {
public:
    // Seconds since 1970; callable from any thread. Tests fix it, so that "last month"
    // means the same month on every run.
    using NowProvider = std::function<double()>;

    static QString summary() { return QStringLiteral("Local search"); }

    explicit HeuristicAISearchPlanner(NowProvider nowProvider = &wallClockSeconds);

    AISearchAvailability availabilityStatus() const override;
    bool usesIndexContext() const override { return false; }
    QCoro::Task<AISearchPlan> makePlan(QString request, CancellationToken token) override;
    QCoro::Task<AISearchPlan> makePlan(QString request, QStringList context, CancellationToken token) override;

    // The plan, at once: the request read at the provider's time in the person's calendar.
    AISearchPlan plan(const QString &request) const;
    static AISearchPlan plan(const QString &request, double now, const icu::Calendar &calendar);

private:
    NowProvider m_nowProvider;
};
