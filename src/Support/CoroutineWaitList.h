#pragma once

#include "Support/EventLoopContext.h"

#include <coroutine>
#include <mutex>
#include <vector>

// Coroutines waiting for one event that happens once, on any thread. Each waiter is
// resumed on its own thread's event loop; a waiter that arrives after the event does
// not suspend at all.
class CoroutineWaitList {
public:
    bool isDone() const;

    // Marks the event as happened and resumes every waiter. Later calls do nothing.
    void complete();

    auto operator co_await() noexcept
    {
        struct Awaiter {
            CoroutineWaitList &list;
            bool await_ready() const { return list.isDone(); }
            bool await_suspend(std::coroutine_handle<> coroutine) { return list.addWaiter(coroutine); }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this};
    }

private:
    struct Waiter {
        std::coroutine_handle<> coroutine;
        EventLoopContext context;
    };

    // False when the event already happened: the caller continues without suspending.
    bool addWaiter(std::coroutine_handle<> coroutine);

    mutable std::mutex m_mutex;
    bool m_done = false;
    std::vector<Waiter> m_waiters;
};
