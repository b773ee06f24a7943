/*
 * Counts a run's arrival at the gate, waits under the gate's mutex until release() opens it or the
 * run's cancellation token fires, then runs the real tool.
 */
#include "HeldCommandRunner.h"

#include "Support/CancellationError.h"
#include "Support/CancellationToken.h"

#include <chrono>

QByteArray HeldCommandRunner::run(const QString &executable, const QStringList &arguments, double timeout) const
{
    // The token in force on the calling thread when the run starts.
    const CancellationToken token = CancellationToken::current();
    {
        std::unique_lock lock(m_gate->mutex);
        ++m_gate->arrivals;
        m_gate->changed.notify_all();
        // Woken by release(); the short wait only lets a cancellation be seen, it decides
        // nothing.
        while (!m_gate->open) {
            if (token.isCancelled())
                throw CancellationError();
            m_gate->changed.wait_for(lock, std::chrono::milliseconds(20));
        }
    }
    // Runs after the lock is dropped, so concurrent runs do not wait on each other here.
    return m_runner.run(executable, arguments, timeout);
}

void HeldCommandRunner::release()
{
    std::lock_guard lock(m_gate->mutex);
    m_gate->open = true;
    m_gate->changed.notify_all();
}

int HeldCommandRunner::arrivals() const
{
    std::lock_guard lock(m_gate->mutex);
    return m_gate->arrivals;
}
