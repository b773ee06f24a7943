#pragma once

#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"
#include "Support/EventLoopYield.h"
#include "Support/TaskState.h"
#include "Support/UnfinishedTasks.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

// An owned running task: the one way to keep, cancel and wait for work that outlives
// the call that started it ("cancel the running scan and wait for it", "if the stored
// task is still this one"). Copies refer to the same task; equality is identity.
//
// Unlike a bare QCoro::Task, the task can be cancelled (cooperatively, through the token
// its body receives), joined by any number of coroutines on any threads, and its outcome
// is kept until the last handle goes, so an error is never lost to a late joiner.
template<typename T = void>
class TaskHandle {
public:
    TaskHandle() = default;
    TaskHandle(std::shared_ptr<detail::TaskState<T>> state, CancellationSource source)
        : m_state(std::move(state))
        , m_source(std::move(source))
    {
    }

    // Starts body(token, args...) on this thread's event loop; body returns a
    // QCoro::Task<T>. The body, and so a capturing lambda's captures, and the arguments
    // live until the body has ended. The body first yields once to the event loop, so
    // the returned handle is stored before the task can finish.
    template<typename Body, typename... Args>
    static TaskHandle start(Body body, Args... args)
    {
        TaskHandle handle(std::make_shared<detail::TaskState<T>>(), CancellationSource());
        run(handle.m_state, handle.m_source.token(), std::move(body), std::move(args)...);
        return handle;
    }

    bool isValid() const noexcept { return m_state != nullptr; }
    bool isFinished() const { return m_state && m_state->isFinished(); }

    // Asks the task to stop; it notices at its own checks.
    void cancel() const
    {
        if (m_state)
            m_source.cancel();
    }
    CancellationToken token() const { return m_state ? m_source.token() : CancellationToken(); }

    // Waits until the task has ended, on the joiner's own thread, and returns its value
    // or rethrows its error (CancellationError included). An empty handle has nothing to
    // wait for: joining it ends at once, for a value type with CancellationError.
    QCoro::Task<T> join() const { return joinState(m_state); }

    friend bool operator==(const TaskHandle &a, const TaskHandle &b) noexcept { return a.m_state == b.m_state; }

private:
    template<typename Body, typename... Args>
    static QCoro::Task<void> run(std::shared_ptr<detail::TaskState<T>> state, CancellationToken token, Body body,
                                 Args... args)
    {
        const UnfinishedTask unfinished;
        co_await yieldToEventLoop();
        try {
            if constexpr (std::is_void_v<T>) {
                co_await body(token, std::move(args)...);
                state->setValue({});
            } else {
                state->setValue(co_await body(token, std::move(args)...));
            }
        } catch (...) {
            state->setError(std::current_exception());
        }
    }

    static QCoro::Task<T> joinState(std::shared_ptr<detail::TaskState<T>> state)
    {
        if (!state) {
            if constexpr (std::is_void_v<T>)
                co_return;
            else
                throw CancellationError();
        }
        co_await state->finished;
        co_return state->value();
    }

    std::shared_ptr<detail::TaskState<T>> m_state;
    CancellationSource m_source;
};
