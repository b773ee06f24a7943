#pragma once

#include "App/AI/AISearchAvailability.h"
#include "App/AI/AISearchPlan.h"
#include "Support/CancellationToken.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

// What every AI search planner offers: turning a request into a plan. Planning may take
// a model's time, so it is awaited; its failures are AISearchPlannerError, and a
// cancelled `token` ends it with CancellationError. Planners are shared between the
// main thread and background work: availabilityStatus() and usesIndexContext() may be
// called from any thread.
//
// `now` is the moment of the request in seconds since 1970, by which its date phrases
// are read. A search reads the clock once and hands the same moment to the planner and to
// every later stage: a rolling window such as "last week" ends at that moment, so the
// plan's dates and the search's own agree to the second.
class AISearchPlanning {
public:
    virtual ~AISearchPlanning() = default;

    virtual AISearchAvailability availabilityStatus() const = 0;
    // Whether the planner wants lines describing matching documents passed as `context`.
    virtual bool usesIndexContext() const = 0;
    virtual QCoro::Task<AISearchPlan> makePlan(QString request, double now, CancellationToken token) = 0;
    virtual QCoro::Task<AISearchPlan> makePlan(QString request, QStringList context, double now,
                                               CancellationToken token) = 0;
};

// A planner with a cheap first plan and a separate, slower refinement. The search runs
// the quick plan at once and asks for the refinement only when that found nothing.
class FastAISearchPlanning : public AISearchPlanning {
public:
    // Never consults a model.
    virtual QCoro::Task<AISearchPlan> quickPlan(QString request, double now, CancellationToken token) = 0;
    // Whether makePlan(request, context, now, token) could bring related wording for this
    // request. Answers at once from any thread, without waiting for the planner's own
    // work.
    virtual bool canRefine(const QString &request, double now) const = 0;
};
