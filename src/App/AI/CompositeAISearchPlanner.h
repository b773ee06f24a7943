#pragma once

#include "App/AI/AISearchPlanning.h"
#include "Support/BootClock.h"
#include "Support/CancellationToken.h"
#include "Support/SleepFor.h"
#include "Support/TaskHandle.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

// What the composite planner waits on and reads the time from. Tests put their own here,
// so that they decide when the model's deadline passes and when the back-off ends. The
// time of day is the request's own moment, which every call brings.
struct CompositeAISearchPlannerEnvironment {
    using Sleep = std::function<QCoro::Task<void>(std::chrono::nanoseconds duration, CancellationToken token)>;
    // The wait for the model's deadline.
    Sleep sleep = &sleepFor;
    // The clock of the back-off after a failed model call.
    std::function<BootClock::time_point()> now = &BootClock::now;
};

// The planner of AI search: the fallback planner's plan at once, and related wording from
// the primary planner (the local model) only for requests that may be rephrased. The
// model is asked under a deadline, one call at a time, never within 30 seconds of a
// failed call, and its plans are kept for the day; whenever it is not asked, or fails,
// the fallback's plan stands in, so planning never fails because of the model. Only a
// cancellation of the caller passes through.
//
// A model call runs as a task of its own that the caller only waits for: when the
// deadline passes, the call is asked to stop and the caller gets the fallback's plan,
// while the planner stays busy until the model task has really ended, so a model that
// hangs never holds up later searches and is never asked twice at once.
//
// The state (cached plans, busy flag, back-off) is shared by every call and guarded by
// the planner itself; a call may outlive the planner, and availabilityStatus(),
// usesIndexContext() and canRefine() answer at once from any thread.
class CompositeAISearchPlanner final : public FastAISearchPlanning {
public:
    using Environment = CompositeAISearchPlannerEnvironment;

    static constexpr qsizetype maximumCachedPlans = 32;
    static constexpr qsizetype maximumRequestBytes = 1024;
    static constexpr std::chrono::seconds failureBackOff{30};

    CompositeAISearchPlanner(std::shared_ptr<AISearchPlanning> primary, std::shared_ptr<AISearchPlanning> fallback,
                             std::chrono::nanoseconds primaryTimeout, Environment environment = {});

    // The fallback's answer: the local model being unavailable only means planning
    // without it.
    AISearchAvailability availabilityStatus() const override;
    bool usesIndexContext() const override { return false; }
    QCoro::Task<AISearchPlan> makePlan(QString request, double now, CancellationToken token) override;
    // A plan cached on the day of `now` for this request and context; else the model's
    // plan when the model may be asked and answers in time; else the fallback's plan.
    QCoro::Task<AISearchPlan> makePlan(QString request, QStringList context, double now,
                                       CancellationToken token) override;

    // The fallback's plan; never the model.
    QCoro::Task<AISearchPlan> quickPlan(QString request, double now, CancellationToken token) override;
    // The local model is available, the request is small enough and may be rephrased.
    // Says nothing of the cache, a running call or the back-off.
    bool canRefine(const QString &request, double now) const override;

    // A model call has started and its task has not ended yet.
    bool isModelBusy() const;

private:
    struct State;

    static QCoro::Task<AISearchPlan> plan(std::shared_ptr<State> state, QString request, QStringList context,
                                          double now, CancellationToken token);
    static QCoro::Task<AISearchPlan> askPrimary(CancellationToken token, std::shared_ptr<AISearchPlanning> primary,
                                                QString request, QStringList context, double now);
    static QCoro::Task<void> clearBusyWhenEnded(TaskHandle<AISearchPlan> modelTask, std::shared_ptr<State> state);
    static bool mayAskPrimary(const QString &request, double now);

    std::shared_ptr<State> m_state;
};
