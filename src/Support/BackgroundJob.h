#pragma once

#include "Support/CancellationToken.h"
#include "Support/CancellationTokenScope.h"
#include "Support/TaskState.h"

#include <qcoro/qcorotask.h>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

namespace detail {

// Background work is a plain blocking function that takes the task's token, or nothing.
template<typename Fn>
auto invokeWithToken(Fn &fn, const CancellationToken &token)
{
    if constexpr (std::is_invocable_v<Fn &, const CancellationToken &>)
        return std::invoke(fn, token);
    else
        return std::invoke(fn);
}

template<typename Fn>
using BackgroundResult = decltype(invokeWithToken(std::declval<Fn &>(), std::declval<const CancellationToken &>()));

// Runs one job on the calling thread with token as the thread's current token, and
// records its value or exception (CancellationError included) in state.
template<typename T, typename Fn>
void runBackgroundJob(TaskState<T> &state, Fn &fn, const CancellationToken &token) noexcept
{
    CancellationTokenScope scope(token);
    try {
        if constexpr (std::is_void_v<T>) {
            invokeWithToken(fn, token);
            state.setValue({});
        } else {
            state.setValue(invokeWithToken(fn, token));
        }
    } catch (...) {
        state.setError(std::current_exception());
    }
}

// How many coroutines of awaitJobOn have queued a job and not yet ended, on every thread:
// each one's frame stays alive until its job's outcome has come back through its thread's
// event loop. Lets a test's teardown run the loop until none is left, so that no frame is
// still suspended when the process exits.
inline std::atomic<int> awaitedJobCount {0};

// Queues fn on executor and suspends the calling coroutine until it ends, with its value
// or its exception; withBackgroundWork and withUserInitiatedWork differ only in executor.
// Nothing is queued when token is already cancelled.
template<typename Executor, typename Fn, typename R = BackgroundResult<Fn>>
QCoro::Task<R> awaitJobOn(Executor &executor, Fn fn, CancellationToken token)
{
    token.throwIfCancelled();
    auto state = std::make_shared<TaskState<R>>();
    auto work = std::make_shared<Fn>(std::move(fn));
    // Counted until the frame goes, whether it resumes or is destroyed while suspended.
    struct Awaited {
        Awaited() { ++awaitedJobCount; }
        ~Awaited() { --awaitedJobCount; }
        Awaited(const Awaited &) = delete;
        Awaited &operator=(const Awaited &) = delete;
    } awaited;
    executor.enqueue([state, work, token] { runBackgroundJob(*state, *work, token); });
    co_await state->finished;
    co_return state->takeValue();
}

} // namespace detail

inline int awaitedBackgroundJobs()
{
    return detail::awaitedJobCount.load();
}
