#pragma once

#include "Support/BackgroundJob.h"
#include "Support/BlockingIOExecutor.h"

#include <qcoro/qcorotask.h>

#include <utility>

// Runs fn on BlockingIOExecutor and suspends the calling coroutine until fn ends; the
// caller then continues on its own thread's event loop with fn's value, or with fn's
// exception exactly as thrown (CancellationError included). The pool runs at utility
// priority, so work a person waits on goes through withUserInitiatedWork instead.
//
// fn is a blocking function taking a `const CancellationToken &` (or nothing). It gets
// token, the caller's, which is also the pool thread's current token while fn runs, so
// C callbacks deep inside fn observe the caller's cancellation. A coroutine on the main
// thread passes its task's token; the default, the thread's current token, is never
// cancelled there. When token is already
// cancelled, CancellationError is thrown and nothing is queued. Cancelling token later
// does not release the caller early: it waits for fn, and receives a value if fn
// finished despite the cancellation.
//
// GCC 12 destroys a closure with non-trivial captures twice when the closure is created
// inside a co_await expression (`co_await withBackgroundWork([path] { ... })` frees
// `path` twice). Build the task in a statement of its own and await it afterwards:
//     auto read = withBackgroundWork([path](const CancellationToken &token) { ... });
//     const QByteArray bytes = co_await read;
template<typename Fn, typename R = detail::BackgroundResult<Fn>>
QCoro::Task<R> withBackgroundWork(Fn fn, CancellationToken token = CancellationToken::current())
{
    return detail::awaitJobOn(BlockingIOExecutor::shared(), std::move(fn), std::move(token));
}
