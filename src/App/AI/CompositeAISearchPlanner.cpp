#include "App/AI/CompositeAISearchPlanner.h"

#include "App/AI/AISearchContextSnippets.h"
#include "App/AI/AISearchIntent.h"
#include "App/AI/AISearchPlannerError.h"
#include "App/AI/AISearchRelatedWording.h"
#include "App/AI/AISearchText.h"
#include "App/AI/UserCalendar.h"
#include "Support/CancellationError.h"
#include "Support/WithDeadline.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <unicode/calendar.h>
#include <unicode/locid.h>

#include <charconv>
#include <optional>

struct CompositeAISearchPlanner::State {
    std::shared_ptr<AISearchPlanning> primary;
    std::shared_ptr<AISearchPlanning> fallback;
    std::chrono::nanoseconds primaryTimeout;
    Environment environment;

    mutable QMutex mutex;
    QHash<QString, AISearchPlan> cached;
    // Oldest first: plans leave the cache in the order they came, however often they are read.
    QStringList cacheOrder;
    bool modelBusy = false;
    BootClock::time_point retryAfter = BootClock::time_point::min();
};

namespace {

// Seconds in the shortest form that reads back as the same double, with at least one
// fractional digit, so a whole number of seconds ends in ".0".
QString secondsText(double seconds)
{
    char digits[64];
    const std::to_chars_result result = std::to_chars(std::begin(digits), std::end(digits), seconds);
    QString text = QString::fromLatin1(digits, result.ptr - digits);
    bool whole = true;
    for (const QChar character : std::as_const(text))
        whole = whole && (character.isDigit() || character == QLatin1Char('-'));
    if (whole)
        text += QLatin1String(".0");
    return text;
}

std::optional<double> startOfDay(double now)
{
    const std::unique_ptr<icu::Calendar> calendar = userCalendar();
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(now * 1000.0, status);
    calendar->set(UCAL_HOUR_OF_DAY, 0);
    calendar->set(UCAL_MINUTE, 0);
    calendar->set(UCAL_SECOND, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    const UDate start = calendar->getTime(status);
    return U_SUCCESS(status) ? std::optional(start / 1000.0) : std::nullopt;
}

// A plan is reused only on the same day, in the same locale, for the same request and
// context: "last week" must not come back with yesterday's dates.
QString cacheKey(double now, const QString &request, const QStringList &context)
{
    const std::optional<double> day = startOfDay(now);
    return QStringList {day ? secondsText(*day) : QString(), QString::fromLatin1(icu::Locale::getDefault().getName()),
                        request, context.join(QLatin1Char('\n'))}
        .join(QLatin1Char('|'));
}

// The day of a cached plan is today, but a rolling window such as "last 7 days" ends at
// this very moment, so its dates are read again rather than taken from the cache.
AISearchPlan redated(AISearchPlan plan, const QString &request, double now)
{
    const AISearchIntent intent(request, now, *userCalendar());
    plan.dateFrom = intent.filters.dateFrom;
    plan.dateTo = intent.filters.dateTo;
    return plan;
}

}

CompositeAISearchPlanner::CompositeAISearchPlanner(std::shared_ptr<AISearchPlanning> primary,
                                                   std::shared_ptr<AISearchPlanning> fallback,
                                                   std::chrono::nanoseconds primaryTimeout, Environment environment)
    : m_state(std::make_shared<State>())
{
    m_state->primary = std::move(primary);
    m_state->fallback = std::move(fallback);
    m_state->primaryTimeout = primaryTimeout;
    m_state->environment = std::move(environment);
}

AISearchAvailability CompositeAISearchPlanner::availabilityStatus() const
{
    return m_state->fallback->availabilityStatus();
}

QCoro::Task<AISearchPlan> CompositeAISearchPlanner::makePlan(QString request, double now, CancellationToken token)
{
    return plan(m_state, std::move(request), QStringList(), now, std::move(token));
}

QCoro::Task<AISearchPlan> CompositeAISearchPlanner::makePlan(QString request, QStringList context, double now,
                                                             CancellationToken token)
{
    return plan(m_state, std::move(request), std::move(context), now, std::move(token));
}

QCoro::Task<AISearchPlan> CompositeAISearchPlanner::quickPlan(QString request, double now, CancellationToken token)
{
    return m_state->fallback->makePlan(std::move(request), now, std::move(token));
}

bool CompositeAISearchPlanner::canRefine(const QString &request, double now) const
{
    return m_state->primary->availabilityStatus().isAvailable() && mayAskPrimary(request, now);
}

bool CompositeAISearchPlanner::isModelBusy() const
{
    const QMutexLocker lock(&m_state->mutex);
    return m_state->modelBusy;
}

bool CompositeAISearchPlanner::mayAskPrimary(const QString &request, double now)
{
    if (AISearchText::utf8Length(request) > maximumRequestBytes)
        return false;
    return AISearchRelatedWording::isEligible(AISearchIntent(request, now, *userCalendar()));
}

QCoro::Task<AISearchPlan> CompositeAISearchPlanner::askPrimary(CancellationToken token,
                                                               std::shared_ptr<AISearchPlanning> primary,
                                                               QString request, QStringList context, double now)
{
    co_return co_await primary->makePlan(std::move(request), std::move(context), now, std::move(token));
}

// Only the end of the model task lets the next call ask the model: a call whose deadline
// passed keeps the model working until it notices.
QCoro::Task<void> CompositeAISearchPlanner::clearBusyWhenEnded(TaskHandle<AISearchPlan> modelTask,
                                                               std::shared_ptr<State> state)
{
    try {
        co_await modelTask.join();
    } catch (...) {
        // The outcome is its caller's; here only the end counts.
    }
    const QMutexLocker lock(&state->mutex);
    state->modelBusy = false;
}

QCoro::Task<AISearchPlan> CompositeAISearchPlanner::plan(std::shared_ptr<State> state, QString request,
                                                         QStringList context, double now, CancellationToken token)
{
    token.throwIfCancelled();
    const QStringList trimmed = AISearchContextSnippets::trimmed(context);
    const QString key = cacheKey(now, request, trimmed);
    std::optional<AISearchPlan> cachedPlan;
    {
        const QMutexLocker lock(&state->mutex);
        if (const auto found = state->cached.constFind(key); found != state->cached.constEnd())
            cachedPlan = found.value();
    }
    if (cachedPlan)
        co_return redated(std::move(*cachedPlan), request, now);

    bool asking = state->primary->availabilityStatus().isAvailable() && mayAskPrimary(request, now);
    if (asking) {
        // Checked and claimed in one step, so two calls never both start a model call.
        const QMutexLocker lock(&state->mutex);
        asking = !state->modelBusy && state->environment.now() >= state->retryAfter;
        if (asking)
            state->modelBusy = true;
    }

    if (asking) {
        const TaskHandle<AISearchPlan> modelTask
            = TaskHandle<AISearchPlan>::start(&CompositeAISearchPlanner::askPrimary, state->primary, request, trimmed,
                                              now);
        clearBusyWhenEnded(modelTask, state);

        std::optional<AISearchPlan> modelPlan;
        bool cancelled = false;
        try {
            auto wait = withDeadline(
                state->primaryTimeout, AISearchPlannerError::timedOut(),
                [modelTask](CancellationToken) { return modelTask.join(); }, token, state->environment.sleep);
            modelPlan = co_await std::move(wait);
            token.throwIfCancelled();
        } catch (const CancellationError &) {
            // A plan that arrived as the search was cancelled is not kept either.
            cancelled = token.isCancelled();
            modelPlan.reset();
        } catch (...) {
            // Whatever the model did wrong, the person gets the fallback's plan; the
            // back-off below keeps a failing model from slowing every search.
        }

        if (modelPlan) {
            const QMutexLocker lock(&state->mutex);
            state->cached.insert(key, *modelPlan);
            state->cacheOrder.append(key);
            if (state->cacheOrder.size() > maximumCachedPlans)
                state->cached.remove(state->cacheOrder.takeFirst());
            co_return *modelPlan;
        }
        modelTask.cancel();
        if (cancelled)
            throw CancellationError();
        const QMutexLocker lock(&state->mutex);
        state->retryAfter = state->environment.now() + failureBackOff;
    }

    co_return co_await state->fallback->makePlan(std::move(request), now, std::move(token));
}
