#pragma once

#include <QMutex>

#include <atomic>

// A mutex that tells whether a thread is waiting to lock it, so that one holding it for a
// long run of short turns can let a waiting thread go first between turns: a mutex lets
// the thread that just unlocked it lock it again before a waiter wakes.
class WaitedForMutex {
public:
    void lock()
    {
        m_waiting.fetch_add(1);
        m_mutex.lock();
        m_waiting.fetch_sub(1);
    }
    void unlock() { m_mutex.unlock(); }
    bool isWaitedFor() const { return m_waiting.load() > 0; }

private:
    QMutex m_mutex;
    std::atomic<int> m_waiting = 0;
};
