/*
 * Keeps a one-shot flag and the suspended coroutines under one mutex: complete() sets the flag and
 * resumes the taken list, and addWaiter() refuses once it is set.
 */
#include "Support/CoroutineWaitList.h"

bool CoroutineWaitList::isDone() const
{
    std::lock_guard lock(m_mutex);
    return m_done;
}

void CoroutineWaitList::complete()
{
    std::vector<Waiter> waiters;
    {
        std::lock_guard lock(m_mutex);
        // So no waiter is resumed twice.
        if (m_done)
            return;
        m_done = true;
        waiters.swap(m_waiters);
    }
    for (const Waiter &waiter : waiters)
        waiter.context.resume(waiter.coroutine);
}

bool CoroutineWaitList::addWaiter(std::coroutine_handle<> coroutine)
{
    std::lock_guard lock(m_mutex);
    if (m_done)
        return false;
    m_waiters.push_back({coroutine, EventLoopContext::current()});
    return true;
}
