/*
 * Builds an AI search plan from rules alone, with no server call. Both makePlan overloads ignore
 * the context and the cancellation token and return the synchronous plan. That plan reads the
 * request through AISearchIntent in the person's calendar or in a calendar the caller passes.
 */
#include "App/AI/HeuristicAISearchPlanner.h"

#include "App/AI/AISearchIntent.h"
#include "App/AI/UserCalendar.h"

#include <unicode/calendar.h>

AISearchAvailability HeuristicAISearchPlanner::availabilityStatus() const
{
    return AISearchAvailability::available();
}

QCoro::Task<AISearchPlan> HeuristicAISearchPlanner::makePlan(QString request, double now, CancellationToken)
{
    co_return plan(request, now);
}

QCoro::Task<AISearchPlan> HeuristicAISearchPlanner::makePlan(QString request, QStringList, double now,
                                                             CancellationToken)
{
    co_return plan(request, now);
}

AISearchPlan HeuristicAISearchPlanner::plan(const QString &request, double now)
{
    return plan(request, now, *userCalendar());
}

AISearchPlan HeuristicAISearchPlanner::plan(const QString &request, double now, const icu::Calendar &calendar)
{
    const AISearchIntent intent(request, now, calendar);
    AISearchPlan plan;
    // A request that only narrows still searches for its required terms, if it has any.
    plan.primaryQuery = intent.contentQuery.isEmpty() ? intent.constrain(QString(), SearchResultFilters::empty)
                                                      : intent.contentQuery;
    plan.highlightTerms = intent.terms;
    plan.summary = summary();
    // constrain received empty filters above, so the intent's filters enter the plan only through
    // this narrowing.
    plan.narrowBy(intent.filters);
    return plan;
}
