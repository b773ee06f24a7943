#pragma once

#include "Support/CancellationError.h"
#include "Support/DeadlineState.h"
#include "Support/SleepFor.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

// How a deadline's timer waits: by default sleepFor; a test passes a clock of its own, so
// that it decides when the time is up.
using DeadlineSleep = std::function<QCoro::Task<void>(std::chrono::nanoseconds duration, CancellationToken token)>;

namespace detail {

template<typename T, typename Work>
QCoro::Task<void> runDeadlineOperation(std::shared_ptr<DeadlineState<T>> state, Work work)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await work(state->operationToken());
            state->finishWithValue();
        } else {
            state->finishWithValue(co_await work(state->operationToken()));
        }
    } catch (...) {
        state->finishWithError(std::current_exception());
    }
}

template<typename T, typename Error>
QCoro::Task<void> runDeadlineTimer(std::shared_ptr<DeadlineState<T>> state, std::chrono::nanoseconds limit,
                                   Error timeoutError, DeadlineSleep sleep)
{
    try {
        if (sleep)
            co_await sleep(limit, state->timerToken());
        else
            co_await sleepFor(limit, state->timerToken());
    } catch (const CancellationError &) {
        co_return;
    }
    state->finishWithError(std::make_exception_ptr(std::move(timeoutError)));
}

template<typename Work>
using DeadlineResult = typename std::invoke_result_t<Work &, CancellationToken>::value_type;

} // namespace detail

// Races work against a timer of limit (on BootClock) and returns the first outcome:
// work's value, work's exception unchanged, timeoutError (thrown as passed) when the
// timer wins, or CancellationError when token is cancelled first.
//
// work(CancellationToken) returns a QCoro::Task<T>; it starts on the calling thread and
// gets a token of its own that is cancelled once the race is decided, whoever won. The
// loser is never awaited: a late operation runs on until it notices its token and its
// outcome is dropped. So work must own everything it touches (shared_ptr, values);
// work itself, captures included, stays alive until its task ends. When token is
// already cancelled, CancellationError is thrown and work is never invoked. As with
// withBackgroundWork, build the task in its own statement when work is a capturing
// lambda (GCC 12 destroys such a closure twice inside a co_await expression). An empty
// sleep is sleepFor.
template<typename Work, typename Error, typename T = detail::DeadlineResult<Work>>
QCoro::Task<T> withDeadline(std::chrono::nanoseconds limit, Error timeoutError, Work work,
                            CancellationToken token = CancellationToken::current(), DeadlineSleep sleep = {})
{
    token.throwIfCancelled();
    auto state = std::make_shared<detail::DeadlineState<T>>();
    CancellationRegistration callerCancellation = token.onCancel(
        [state] { state->finishWithError(std::make_exception_ptr(CancellationError())); });
    if (state->isFinished())
        throw CancellationError();
    detail::runDeadlineOperation<T>(state, std::move(work));
    detail::runDeadlineTimer<T>(state, limit, std::move(timeoutError), std::move(sleep));
    co_await state->outcome.finished;
    callerCancellation.reset();
    co_return state->outcome.takeValue();
}
