#pragma once

#include "Support/DebugLogLevel.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

// One line of the debug console, identified by its own random id.
struct DebugLogEntry {
    QUuid id;
    QDateTime timestamp;
    DebugLogLevel level = DebugLogLevel::info;
    QString message;

    friend bool operator==(const DebugLogEntry &, const DebugLogEntry &) = default;
};
