#pragma once

#include "Support/BackgroundJob.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <thread>
#include <utility>

namespace detail {

// Starts every job on a new detached thread: the job's shared state, not the thread,
// carries the outcome back.
struct OwnThreadExecutor {
    void enqueue(std::function<void()> job) const { std::thread(std::move(job)).detach(); }
};

} // namespace detail

// Like withBackgroundWork, for blocking work that can take long (a converter run to its
// time-out): fn runs on a thread of its own, never on one of BlockingIOExecutor's two.
template<typename Fn, typename R = detail::BackgroundResult<Fn>>
QCoro::Task<R> withOwnThread(Fn fn, CancellationToken token = CancellationToken::current())
{
    detail::OwnThreadExecutor executor;
    return detail::awaitJobOn(executor, std::move(fn), std::move(token));
}
