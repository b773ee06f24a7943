#pragma once

#include "Support/EventLoopContext.h"

#include <coroutine>

// co_await yieldToEventLoop(): lets the event loop run once and continues on the same
// thread. A task body that might otherwise finish without ever suspending starts with
// it, so whoever started the task has stored its handle before the task can end.
struct EventLoopYield {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> coroutine) const { EventLoopContext::current().resume(coroutine); }
    void await_resume() const noexcept {}
};

inline EventLoopYield yieldToEventLoop() noexcept
{
    return {};
}
