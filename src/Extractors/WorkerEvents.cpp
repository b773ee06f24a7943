#include "Extractors/WorkerEvents.h"

#include "Support/CancellationToken.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>

namespace {

// Qt's timers stop while the computer sleeps: long waits wake at least once a minute so
// the caller can compare its BootClock deadline.
constexpr std::chrono::milliseconds longestTimerStep = std::chrono::minutes(1);

} // namespace

std::shared_ptr<WorkerEvents> WorkerEvents::create(const CancellationToken &token)
{
    std::shared_ptr<WorkerEvents> events(new WorkerEvents);
    events->m_cancellation = token.onCancel(
        [context = events->m_context, weak = std::weak_ptr<WorkerEvents>(events)] {
            context.post([weak] {
                if (const auto events = weak.lock())
                    events->wake();
            });
        });
    return events;
}

WorkerEvents::WorkerEvents()
    : m_context(EventLoopContext::current())
{
}

WorkerEvents::~WorkerEvents()
{
    m_cancellation.reset();
    delete m_input;
    delete m_output;
    qDeleteAll(m_exits);
    delete m_timer;
}

// Level-triggered notifiers fire again and again while their descriptor stays ready:
// each one falls quiet after its wake-up until the coroutine has looked and armed it.
QSocketNotifier *WorkerEvents::quietAfterEachWakeUp(int fd, QSocketNotifier::Type type)
{
    auto *notifier = new QSocketNotifier(fd, type);
    QObject::connect(notifier, &QSocketNotifier::activated, [this, notifier] {
        notifier->setEnabled(false);
        post();
    });
    return notifier;
}

void WorkerEvents::watchInput(int fd)
{
    if (m_input)
        m_input->setEnabled(true);
    else
        m_input = quietAfterEachWakeUp(fd, QSocketNotifier::Write);
}

void WorkerEvents::stopInput()
{
    delete m_input;
    m_input = nullptr;
}

void WorkerEvents::watchOutput(int fd)
{
    stopOutput();
    m_output = quietAfterEachWakeUp(fd, QSocketNotifier::Read);
}

void WorkerEvents::armOutput()
{
    if (m_output)
        m_output->setEnabled(true);
}

void WorkerEvents::stopOutput()
{
    delete m_output;
    m_output = nullptr;
}

void WorkerEvents::watchExit(int fd)
{
    if (fd < 0 || std::any_of(m_exits.cbegin(), m_exits.cend(),
                              [fd](const QSocketNotifier *watched) { return watched->socket() == fd; }))
        return;
    // An exited process stays readable for good, and so does a report or its pipe's end;
    // one wake-up is all either has to say.
    m_exits.push_back(quietAfterEachWakeUp(fd, QSocketNotifier::Read));
}

void WorkerEvents::wakeAfter(std::chrono::nanoseconds duration)
{
    if (!m_timer) {
        m_timer = new QTimer;
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer, &QTimer::timeout, [this] { post(); });
    }
    const auto milliseconds = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(duration),
                                         std::chrono::milliseconds::zero(), longestTimerStep);
    m_timer->start(milliseconds);
}

bool WorkerEvents::takePending() noexcept
{
    return std::exchange(m_pending, false);
}

// Resuming from inside a notifier's or timer's own signal would let the coroutine delete
// the object that is emitting; the event loop resumes it instead.
void WorkerEvents::post()
{
    m_context.post([weak = weak_from_this()] {
        if (const auto events = weak.lock())
            events->wake();
    });
}

void WorkerEvents::wake()
{
    if (m_waiter)
        std::exchange(m_waiter, {}).resume();
    else
        m_pending = true;
}
