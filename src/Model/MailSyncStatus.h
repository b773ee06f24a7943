#pragma once

#include "Model/EnumText.h"

#include <QString>

// The state an account's synchronisation was last in, stored in the mail tables and in
// JSON.
enum class MailSyncStatus {
    active,
    syncing,
    paused,
    error,
};

QString toString(MailSyncStatus status);
template<>
std::optional<MailSyncStatus> fromString<MailSyncStatus>(QStringView text);
