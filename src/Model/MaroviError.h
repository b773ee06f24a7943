#pragma once

#include <QString>

#include <exception>
#include <string>

// The base of every error that reaches a person. It carries one complete English
// sentence, shown as it stands, so any caller can catch, log and display errors alike.
// Internal signals (cancellation, deferral, a spent query budget) deliberately do not
// derive from it: they are control flow, never shown.
class MaroviError : public std::exception {
public:
    explicit MaroviError(QString message);

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

// The sentence any error shows: what() read as UTF-8, which for a MaroviError is its
// message unchanged.
QString errorDescription(const std::exception &error);
