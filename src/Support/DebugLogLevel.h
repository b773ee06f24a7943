#pragma once

#include "Model/EnumText.h"

#include <QString>

// The level of one console entry. Its text is also the label in the log file.
enum class DebugLogLevel {
    info,
    success,
    warning,
    error,
};

QString toString(DebugLogLevel level);
template<>
std::optional<DebugLogLevel> fromString<DebugLogLevel>(QStringView text);
