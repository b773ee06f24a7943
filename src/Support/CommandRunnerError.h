#pragma once

#include "Model/MaroviError.h"

// Why a tool run by the command runner failed after it had started. A tool that could
// not be started at all is a PosixError instead, and an overlong output an
// ExtractionError.
class CommandRunnerError : public MaroviError {
public:
    enum class Kind { TimedOut, NonZeroExit };

    // "<command> timed out"
    static CommandRunnerError timedOut(const QString &command);
    // "<command> exited with status <code>: <standardError>"; the ": " stays even when
    // the standard-error text is empty.
    static CommandRunnerError nonZeroExit(const QString &command, int code, const QString &standardError);

    Kind kind() const noexcept { return m_kind; }
    // The executable's path exactly as the caller passed it.
    const QString &command() const noexcept { return m_command; }
    // The exit status; 0 for a time-out.
    int code() const noexcept { return m_code; }
    const QString &standardError() const noexcept { return m_standardError; }

    bool operator==(const CommandRunnerError &other) const;

private:
    CommandRunnerError(Kind kind, QString command, int code, QString standardError, QString message);

    Kind m_kind;
    QString m_command;
    int m_code;
    QString m_standardError;
};
