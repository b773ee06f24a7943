#pragma once

#include "Support/CoroutineWaitList.h"

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace detail {

// The outcome of one running task and the coroutines waiting for it. The outcome is
// written once, by whichever thread ends the task, and only then are the waiters
// resumed; the wait list's lock orders the write before every read.
template<typename T>
class TaskState {
public:
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    CoroutineWaitList finished;

    bool isFinished() const { return finished.isDone(); }

    void setValue(Stored value)
    {
        m_value.emplace(std::move(value));
        finished.complete();
    }

    void setError(std::exception_ptr error)
    {
        m_error = std::move(error);
        finished.complete();
    }

    // For any number of readers after the end: a copy of the value, or the error.
    T value() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
        if constexpr (!std::is_void_v<T>)
            return *m_value;
    }

    // For the one reader that owns the outcome.
    T takeValue()
    {
        if (m_error)
            std::rethrow_exception(m_error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*m_value);
    }

private:
    std::optional<Stored> m_value;
    std::exception_ptr m_error;
};

} // namespace detail
