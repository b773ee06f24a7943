#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace detail {

// The flag and the callbacks shared by a CancellationSource and its tokens.
//
// Invariants, all under m_mutex except the flag's lock-free read:
// - m_cancelled goes from false to true once and never back.
// - A callback is in m_callbacks only while the flag is false or while cancel() has not
//   yet reached it; each callback runs at most once, on the thread that cancelled (or
//   on the registering thread when the flag was already set).
// - m_runningId names the callback that cancel() runs right now (0: none). remove()
//   of that callback from another thread waits until it has returned, so a callback may
//   safely refer to anything its registration outlives.
class CancellationState {
public:
    bool isCancelled() const noexcept { return m_cancelled.load(std::memory_order_acquire); }

    // Sets the flag and runs every registered callback, in registration order. Returns
    // false when the flag was already set.
    bool cancel();

    // Registers a callback and returns its id; when the flag is already set the callback
    // runs at once, here, and the id is 0.
    std::uint64_t add(std::function<void()> callback);

    // Unregisters; waits while the callback runs on another thread.
    void remove(std::uint64_t id);

private:
    static void run(const std::function<void()> &callback) noexcept;

    std::atomic<bool> m_cancelled{false};
    std::mutex m_mutex;
    std::condition_variable m_callbackReturned;
    std::map<std::uint64_t, std::function<void()>> m_callbacks;
    std::uint64_t m_nextId = 1;
    std::uint64_t m_runningId = 0;
    std::thread::id m_cancellingThread;
};

} // namespace detail
