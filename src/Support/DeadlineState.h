#pragma once

#include "Support/CancellationSource.h"
#include "Support/TaskState.h"

#include <exception>
#include <mutex>
#include <utility>

namespace detail {

// The race of one withDeadline call: the operation, the timer and the caller's
// cancellation each try to finish it, and the first one wins. Shared by the caller and
// both racers and freed when the last lets go, so a losing operation that runs on after
// the caller has returned still finds it alive and its outcome is dropped here.
//
// Invariants: m_finished goes from false to true once, under m_mutex; only the call that
// sets it writes the outcome, and only after that are the racers cancelled and the
// caller resumed (always through its event loop, never inside this call), so exactly
// one outcome reaches the caller, exactly once. No lock is held while cancelling.
template<typename T>
class DeadlineState {
public:
    TaskState<T> outcome;

    CancellationToken operationToken() const { return m_operation.token(); }
    CancellationToken timerToken() const { return m_timer.token(); }

    bool isFinished() const
    {
        std::lock_guard lock(m_mutex);
        return m_finished;
    }

    template<typename... Value>
    void finishWithValue(Value &&...value)
    {
        if (claim()) {
            stopRacers();
            outcome.setValue(typename TaskState<T>::Stored(std::forward<Value>(value)...));
        }
    }

    void finishWithError(std::exception_ptr error)
    {
        if (claim()) {
            stopRacers();
            outcome.setError(std::move(error));
        }
    }

private:
    bool claim()
    {
        std::lock_guard lock(m_mutex);
        return !std::exchange(m_finished, true);
    }

    // The winner's own token is cancelled too; it has already ended, so that is harmless.
    void stopRacers() const
    {
        m_operation.cancel();
        m_timer.cancel();
    }

    mutable std::mutex m_mutex;
    bool m_finished = false;
    CancellationSource m_operation;
    CancellationSource m_timer;
};

} // namespace detail
