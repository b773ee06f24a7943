#pragma once

#include "Support/CancellationRegistration.h"
#include "Support/EventLoopContext.h"

#include <QSocketNotifier>

#include <chrono>
#include <coroutine>
#include <memory>
#include <vector>

class CancellationToken;
class QTimer;

// Everything that can wake a coroutine waiting on a worker, gathered on that
// coroutine's thread: room for the request, output to read, the worker's exit, a timer,
// and cancellation.
// Each source only marks a wake-up and posts it to the thread's event loop; the
// coroutine then looks at what changed itself. Wake-ups that arrive while it is busy are
// kept, so none is lost, and a spurious one only costs a look. Touched only on the
// thread that created it, apart from the cancellation callback, which only posts.
class WorkerEvents : public std::enable_shared_from_this<WorkerEvents> {
public:
    static std::shared_ptr<WorkerEvents> create(const CancellationToken &token);
    ~WorkerEvents();

    WorkerEvents(const WorkerEvents &) = delete;
    WorkerEvents &operator=(const WorkerEvents &) = delete;

    // Room to write on a non-blocking descriptor; watched only until stopInput(), which
    // must come before the descriptor is closed.
    void watchInput(int fd);
    void stopInput();
    // Readiness of a non-blocking descriptor; armed again by armOutput() before each wait,
    // since it stays ready until drained.
    void watchOutput(int fd);
    void armOutput();
    // Must be called before the descriptor is closed.
    void stopOutput();
    // A descriptor that turns readable once the process has exited (a pidfd), or once its
    // exit has been reported; any number of them, each once.
    void watchExit(int fd);
    // One wake-up after duration, replacing any earlier one.
    void wakeAfter(std::chrono::nanoseconds duration);

    auto next() noexcept
    {
        struct Awaiter {
            WorkerEvents &events;
            bool await_ready() const noexcept { return events.takePending(); }
            void await_suspend(std::coroutine_handle<> coroutine) noexcept { events.m_waiter = coroutine; }
            void await_resume() const noexcept {}
        };
        return Awaiter {*this};
    }

private:
    WorkerEvents();
    bool takePending() noexcept;
    void post();
    void wake();
    // A notifier that posts one wake-up and stays quiet until enabled again.
    QSocketNotifier *quietAfterEachWakeUp(int fd, QSocketNotifier::Type type);

    EventLoopContext m_context;
    std::coroutine_handle<> m_waiter;
    bool m_pending = false;
    QSocketNotifier *m_input = nullptr;
    QSocketNotifier *m_output = nullptr;
    std::vector<QSocketNotifier *> m_exits;
    QTimer *m_timer = nullptr;
    CancellationRegistration m_cancellation;
};
