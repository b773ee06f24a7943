#pragma once

#include <coroutine>
#include <functional>

class QAbstractEventDispatcher;

// The event loop of the thread that created it. Work posted here runs later on that
// thread, from its event loop, never inside the poster's call. Awaiting coroutines are
// resumed this way, so a coroutine always continues on the thread it suspended on,
// whichever thread produced its outcome.
//
// The thread must outlive every post. A thread without an event loop (a plain
// std::thread) cannot be returned to: work posted for it runs at once on the posting
// thread instead.
class EventLoopContext {
public:
    static EventLoopContext current() noexcept;

    void post(std::function<void()> work) const;
    void resume(std::coroutine_handle<> coroutine) const;

private:
    explicit EventLoopContext(QAbstractEventDispatcher *dispatcher) : m_dispatcher(dispatcher) {}

    QAbstractEventDispatcher *m_dispatcher = nullptr;
};
