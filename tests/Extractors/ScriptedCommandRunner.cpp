/*
 * Implements the scripted runner: answer and fail wrap fixed output or a stored exception in a
 * Reply keyed by executable path. run records each call under a mutex, then looks up the reply.
 * The reply table itself is not locked, so all scripting must be done before runs begin.
 */
#include "ScriptedCommandRunner.h"

#include "Support/CommandRunnerError.h"

#include <QMutexLocker>

void ScriptedCommandRunner::answer(const QString &executable, QByteArray output)
{
    // The output is captured by value, so every run returns the same bytes whatever its arguments.
    reply(executable, [output](const QStringList &) { return output; });
}

void ScriptedCommandRunner::fail(const QString &executable, std::exception_ptr error)
{
    reply(executable, [error](const QStringList &) -> QByteArray { std::rethrow_exception(error); });
}

void ScriptedCommandRunner::reply(const QString &executable, Reply reply)
{
    m_replies.insert(executable, std::move(reply));
}

QByteArray ScriptedCommandRunner::run(const QString &executable, const QStringList &arguments, double timeout) const
{
    {
        const QMutexLocker locker(&m_mutex);
        // Recorded before the lookup, so unscripted tools also appear in calls().
        m_calls.push_back({executable, arguments, timeout});
    }
    const auto found = m_replies.constFind(executable);
    if (found == m_replies.constEnd())
        throw CommandRunnerError::nonZeroExit(executable, 1, QStringLiteral("not scripted"));
    return (*found)(arguments);
}

std::vector<ScriptedCommandRunner::Call> ScriptedCommandRunner::calls() const
{
    const QMutexLocker locker(&m_mutex);
    // Returns a copy, so callers can iterate it while other threads go on recording.
    return m_calls;
}

QStringList ScriptedCommandRunner::executables() const
{
    QStringList executables;
    for (const Call &call : calls())
        executables.append(call.executable);
    return executables;
}
