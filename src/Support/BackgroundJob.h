#pragma once

#include "Support/CancellationToken.h"
#include "Support/CancellationTokenScope.h"
#include "Support/TaskState.h"

#include <exception>
#include <functional>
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

} // namespace detail
