#pragma once

#include "Support/BackgroundJob.h"
#include "Support/UserInitiatedExecutor.h"

#include <qcoro/qcorotask.h>

#include <utility>

// withBackgroundWork (Support/WithBackgroundWork.h) for work a person waits on: the same
// contract, token, cancellation and outcomes included, but fn runs on UserInitiatedExecutor
// at normal priority, never behind background jobs. For searches, previews and the search
// model's store calls; background work keeps to withBackgroundWork so that it stays out of
// this pool's way. The same GCC 12 rule applies: build the task in a statement of its own.
template<typename Fn, typename R = detail::BackgroundResult<Fn>>
QCoro::Task<R> withUserInitiatedWork(Fn fn, CancellationToken token = CancellationToken::current())
{
    return detail::awaitJobOn(UserInitiatedExecutor::shared(), std::move(fn), std::move(token));
}
