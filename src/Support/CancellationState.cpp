#include "Support/CancellationState.h"

#include <QtGlobal>

#include <exception>

namespace detail {

bool CancellationState::cancel()
{
    std::unique_lock lock(m_mutex);
    if (m_cancelled.load(std::memory_order_relaxed))
        return false;
    m_cancelled.store(true, std::memory_order_release);
    m_cancellingThread = std::this_thread::get_id();
    while (!m_callbacks.empty()) {
        auto first = m_callbacks.begin();
        const std::function<void()> callback = std::move(first->second);
        m_runningId = first->first;
        m_callbacks.erase(first);
        lock.unlock();
        run(callback);
        lock.lock();
        m_runningId = 0;
        m_callbackReturned.notify_all();
    }
    return true;
}

std::uint64_t CancellationState::add(std::function<void()> callback)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_cancelled.load(std::memory_order_relaxed)) {
            const std::uint64_t id = m_nextId++;
            m_callbacks.emplace(id, std::move(callback));
            return id;
        }
    }
    run(callback);
    return 0;
}

void CancellationState::remove(std::uint64_t id)
{
    if (id == 0)
        return;
    std::unique_lock lock(m_mutex);
    if (m_callbacks.erase(id) > 0)
        return;
    // A callback that unregisters itself from inside its own run must not wait for
    // itself.
    if (m_cancellingThread == std::this_thread::get_id())
        return;
    m_callbackReturned.wait(lock, [&] { return m_runningId != id; });
}

void CancellationState::run(const std::function<void()> &callback) noexcept
{
    // Callbacks run inside whatever thread cancels, often deep in someone else's code;
    // an exception escaping here would unwind through that code.
    try {
        callback();
    } catch (const std::exception &error) {
        qCritical("A cancellation callback threw: %s", error.what());
    } catch (...) {
        qCritical("A cancellation callback threw an unknown exception");
    }
}

} // namespace detail
