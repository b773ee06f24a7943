#include "Support/EventLoopContext.h"

#include <QAbstractEventDispatcher>
#include <QMetaObject>

EventLoopContext EventLoopContext::current() noexcept
{
    return EventLoopContext(QAbstractEventDispatcher::instance());
}

void EventLoopContext::post(std::function<void()> work) const
{
    // The dispatcher is the one QObject every thread with an event loop owns for the
    // loop's whole life, so it serves as the receiver of the queued call.
    if (m_dispatcher)
        QMetaObject::invokeMethod(m_dispatcher, std::move(work), Qt::QueuedConnection);
    else
        work();
}

void EventLoopContext::resume(std::coroutine_handle<> coroutine) const
{
    post([coroutine] { coroutine.resume(); });
}
