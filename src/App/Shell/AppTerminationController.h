#pragma once

#include "Support/TaskHandle.h"

#include <qcoro/qcorotask.h>

#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

// Serves the one termination of the process: runs the shutdown hook and lets the
// termination go ahead once the hook has finished or the timeout has passed, whichever
// comes first, exactly once. A quit is never refused and never kept waiting longer than
// the timeout, however the hook hangs.
//
// Lives on the main thread; its tasks run there.
class AppTerminationController final : public QObject {
    Q_OBJECT

public:
    using Hook = std::function<QCoro::Task<void>()>;
    using Reply = std::function<void()>;

    static constexpr std::chrono::seconds defaultTimeout {10};

    explicit AppTerminationController(std::chrono::nanoseconds timeout = defaultTimeout, QObject *parent = nullptr);

    bool isRequested() const { return m_requested; }
    bool hasReplied() const { return m_replied; }

    // The first call starts the hook and the watchdog side by side; every later call does
    // nothing. reply runs once, on the main thread, when the first of them ends.
    void request(Hook shutdown, Reply reply);

private:
    static QCoro::Task<void> runHook(CancellationToken token, QPointer<AppTerminationController> self, Hook shutdown,
                                     Reply reply);
    static QCoro::Task<void> runWatchdog(CancellationToken token, QPointer<AppTerminationController> self,
                                         std::chrono::nanoseconds timeout, Reply reply);
    void finish(const Reply &reply);

    std::chrono::nanoseconds m_timeout;
    bool m_requested = false;
    bool m_replied = false;
    std::optional<TaskHandle<>> m_work;
    std::optional<TaskHandle<>> m_deadline;
};
