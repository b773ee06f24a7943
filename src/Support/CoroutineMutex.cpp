#include "Support/CoroutineMutex.h"

bool CoroutineMutex::tryLock()
{
    std::lock_guard guard(m_mutex);
    if (m_locked)
        return false;
    m_locked = true;
    return true;
}

bool CoroutineMutex::addWaiter(std::coroutine_handle<> coroutine)
{
    std::lock_guard guard(m_mutex);
    if (!m_locked) {
        m_locked = true;
        return false;
    }
    m_waiters.push_back({coroutine, EventLoopContext::current()});
    return true;
}

void CoroutineMutex::unlock()
{
    std::unique_lock guard(m_mutex);
    if (m_waiters.empty()) {
        m_locked = false;
        return;
    }
    // The lock stays taken and passes straight to the waiter, so no newcomer can overtake
    // it between this release and the waiter's resumption.
    const Waiter next = m_waiters.front();
    m_waiters.pop_front();
    guard.unlock();
    next.context.resume(next.coroutine);
}
