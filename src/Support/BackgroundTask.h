#pragma once

#include "Support/BackgroundJob.h"
#include "Support/BlockingIOExecutor.h"
#include "Support/TaskHandle.h"

#include <memory>

// Starts fn on BlockingIOExecutor as a detached task and returns its handle at once.
// Detached: it inherits nothing from the caller, its cancellation included; fn gets the
// task's own token (also the pool thread's current token while fn runs). Keeping the
// handle lets concurrent requests share one run of fn.
template<typename Fn, typename R = detail::BackgroundResult<Fn>>
TaskHandle<R> backgroundTask(Fn fn)
{
    auto state = std::make_shared<detail::TaskState<R>>();
    const CancellationSource source;
    auto work = std::make_shared<Fn>(std::move(fn));
    BlockingIOExecutor::shared().enqueue(
        [state, work, token = source.token()] { detail::runBackgroundJob(*state, *work, token); });
    return TaskHandle<R>(std::move(state), source);
}
