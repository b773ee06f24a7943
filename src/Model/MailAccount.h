#pragma once

#include "Model/MailSyncStatus.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

// An account of the retired cloud-mail feature. Nothing creates accounts any more; the
// ones that exist survive an index rebuild through the rebuild files.
struct MailAccount {
    QString id;
    QString emailAddress;
    QString displayName;
    // The service directory the account belonged to.
    QString tenantId;
    // Seconds since 1970; absent when no synchronisation ever finished.
    std::optional<double> lastSyncAt;
    MailSyncStatus syncStatus = MailSyncStatus::active;
    std::optional<QString> errorMessage;
    // The service's token for continuing an incremental synchronisation.
    std::optional<QString> deltaToken;

    friend bool operator==(const MailAccount &, const MailAccount &) = default;
};

// JSON: {"id", "emailAddress", "displayName", "tenantId", "lastSyncAt"?, "syncStatus",
// "errorMessage"?, "deltaToken"?}. Reading throws JsonDecodingError.
void to_json(nlohmann::json &json, const MailAccount &account);
void from_json(const nlohmann::json &json, MailAccount &account);
