/*
 * Builds the two kinds of command-runner failure through factories that compose the message from
 * the fields, since the constructor is private, and compares errors by those fields.
 */
#include "Support/CommandRunnerError.h"

CommandRunnerError CommandRunnerError::timedOut(const QString &command)
{
    // A time-out carries no exit code or standard-error text, so they are 0 and empty.
    return CommandRunnerError(Kind::TimedOut, command, 0, QString(), command + QLatin1String(" timed out"));
}

CommandRunnerError CommandRunnerError::nonZeroExit(const QString &command, int code, const QString &standardError)
{
    return CommandRunnerError(Kind::NonZeroExit, command, code, standardError,
                              command + QLatin1String(" exited with status ") + QString::number(code)
                                  + QLatin1String(": ") + standardError);
}

CommandRunnerError::CommandRunnerError(Kind kind, QString command, int code, QString standardError, QString message)
    : MaroviError(std::move(message))
    , m_kind(kind)
    , m_command(std::move(command))
    , m_code(code)
    , m_standardError(std::move(standardError))
{
}

// The message is left out because the factories derive it from the other fields, e.g.
// nonZeroExit("tool", 2, "bad") gives "tool exited with status 2: bad".
bool CommandRunnerError::operator==(const CommandRunnerError &other) const
{
    return m_kind == other.m_kind && m_command == other.m_command && m_code == other.m_code
        && m_standardError == other.m_standardError;
}
