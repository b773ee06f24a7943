#pragma once

#include "AI/NewYorkCalendar.h"

#include "App/AI/AISearchPlanning.h"
#include "App/AI/HeuristicAISearchPlanner.h"
#include "Support/CoroutineWaitList.h"

#include <QList>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>

// A planner at the seam of the search model, in the test's hands: it plans as the rules
// do at Friday morning in New York unless told otherwise, records what it is asked, with
// which context and at which moment, can fail, and can hold its refinement until the test
// lets it go.
class ScriptedAIPlanner final : public FastAISearchPlanning {
public:
    AISearchAvailability availability = AISearchAvailability::available();
    std::optional<AISearchPlan> quick;
    std::optional<AISearchPlan> refined;
    std::exception_ptr quickFailure;
    std::exception_ptr refineFailure;
    bool refinable = true;
    bool wantsContext = false;
    // While set and not completed, makePlan waits for it.
    std::shared_ptr<CoroutineWaitList> refineGate;

    QStringList quickRequests;
    QList<QStringList> refineContexts;
    // The moment of every quickPlan, canRefine and makePlan call, in order.
    mutable QList<double> moments;

    AISearchAvailability availabilityStatus() const override { return availability; }
    bool usesIndexContext() const override { return wantsContext; }
    bool canRefine(const QString &, double now) const override
    {
        moments.append(now);
        return refinable;
    }

    QCoro::Task<AISearchPlan> quickPlan(QString request, double now, CancellationToken) override
    {
        quickRequests.append(request);
        moments.append(now);
        if (quickFailure)
            std::rethrow_exception(quickFailure);
        co_return quick.value_or(rules(request));
    }

    QCoro::Task<AISearchPlan> makePlan(QString request, double now, CancellationToken token) override
    {
        return makePlan(std::move(request), QStringList(), now, std::move(token));
    }

    QCoro::Task<AISearchPlan> makePlan(QString request, QStringList context, double now, CancellationToken) override
    {
        refineContexts.append(context);
        moments.append(now);
        if (const std::shared_ptr<CoroutineWaitList> gate = refineGate)
            co_await *gate;
        if (refineFailure)
            std::rethrow_exception(refineFailure);
        co_return refined.value_or(rules(request));
    }

    static AISearchPlan rules(const QString &request)
    {
        return HeuristicAISearchPlanner::plan(request, fridayMorning, *newYorkCalendar());
    }
};

// The same planner seen only through the plain interface, as a planner without a quick
// plan is.
class PlainAIPlanner final : public AISearchPlanning {
public:
    explicit PlainAIPlanner(std::shared_ptr<ScriptedAIPlanner> script)
        : m_script(std::move(script))
    {
    }

    AISearchAvailability availabilityStatus() const override { return m_script->availabilityStatus(); }
    bool usesIndexContext() const override { return m_script->usesIndexContext(); }
    QCoro::Task<AISearchPlan> makePlan(QString request, double now, CancellationToken token) override
    {
        return m_script->makePlan(std::move(request), now, std::move(token));
    }
    QCoro::Task<AISearchPlan> makePlan(QString request, QStringList context, double now,
                                       CancellationToken token) override
    {
        return m_script->makePlan(std::move(request), std::move(context), now, std::move(token));
    }

private:
    std::shared_ptr<ScriptedAIPlanner> m_script;
};
