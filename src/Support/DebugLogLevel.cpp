/*
 * Converts each level to its lower-case label and back again, so the two functions are exact
 * inverses for all four levels.
 */
#include "Support/DebugLogLevel.h"

QString toString(DebugLogLevel level)
{
    // There is no default case, so the compiler can warn when a level is added without a label.
    switch (level) {
    case DebugLogLevel::info:
        return QStringLiteral("info");
    case DebugLogLevel::success:
        return QStringLiteral("success");
    case DebugLogLevel::warning:
        return QStringLiteral("warning");
    case DebugLogLevel::error:
        return QStringLiteral("error");
    }
    Q_UNREACHABLE();
    return QString();
}

template<>
std::optional<DebugLogLevel> fromString<DebugLogLevel>(QStringView text)
{
    // Matching is exact and case-sensitive, so "Info" or " info" yields nullopt.
    if (text == u"info")
        return DebugLogLevel::info;
    if (text == u"success")
        return DebugLogLevel::success;
    if (text == u"warning")
        return DebugLogLevel::warning;
    if (text == u"error")
        return DebugLogLevel::error;
    return std::nullopt;
}
