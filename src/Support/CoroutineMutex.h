#pragma once

#include "Support/EventLoopContext.h"

#include <coroutine>
#include <deque>
#include <mutex>
#include <utility>

// A lock that a coroutine keeps across its awaits, granted first come, first served. An
// object whose operations are coroutines made of several awaited steps holds it for each
// whole operation, so one operation never sees another half done. A waiter is resumed on
// its own thread's event loop. Not recursive: a holder that asks again waits for ever.
// The mutex must outlive every waiter.
class CoroutineMutex {
public:
    // Ownership of the lock; ending it hands the lock to the longest waiter.
    class Lock {
    public:
        Lock(Lock &&other) noexcept : m_mutex(std::exchange(other.m_mutex, nullptr)) {}
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;
        Lock &operator=(Lock &&) = delete;
        ~Lock()
        {
            if (m_mutex)
                m_mutex->unlock();
        }

    private:
        friend class CoroutineMutex;
        explicit Lock(CoroutineMutex *mutex) : m_mutex(mutex) {}

        CoroutineMutex *m_mutex;
    };

    CoroutineMutex() = default;
    CoroutineMutex(const CoroutineMutex &) = delete;
    CoroutineMutex &operator=(const CoroutineMutex &) = delete;

    // `const CoroutineMutex::Lock lock = co_await mutex.lock();` continues once the lock
    // is the caller's; without a wait when it is free.
    auto lock() noexcept
    {
        struct Awaiter {
            CoroutineMutex &mutex;
            bool await_ready() const { return mutex.tryLock(); }
            bool await_suspend(std::coroutine_handle<> coroutine) const { return mutex.addWaiter(coroutine); }
            Lock await_resume() const noexcept { return Lock(&mutex); }
        };
        return Awaiter {*this};
    }

private:
    struct Waiter {
        std::coroutine_handle<> coroutine;
        EventLoopContext context;
    };

    bool tryLock();
    // False when the lock came free meanwhile: it is then the caller's, without a wait.
    bool addWaiter(std::coroutine_handle<> coroutine);
    void unlock();

    std::mutex m_mutex;
    bool m_locked = false;
    std::deque<Waiter> m_waiters;
};
