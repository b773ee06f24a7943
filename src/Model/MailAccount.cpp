/*
 * Writes a mail account as JSON and reads it back, storing the sync status by its enum spelling.
 */
#include "Model/MailAccount.h"

#include "Model/JsonCoding.h"

#include <nlohmann/json.hpp>

void to_json(nlohmann::json &json, const MailAccount &account)
{
    using JsonCoding::utf8;
    json = nlohmann::json {
        {"id", utf8(account.id)},
        {"emailAddress", utf8(account.emailAddress)},
        {"displayName", utf8(account.displayName)},
        {"tenantId", utf8(account.tenantId)},
        {"syncStatus", utf8(toString(account.syncStatus))},
    };
    // Optional fields are written only when set, so an empty but present errorMessage or
    // deltaToken stays distinct from an absent one.
    if (account.lastSyncAt)
        json["lastSyncAt"] = JsonCoding::jsonDate(*account.lastSyncAt);
    if (account.errorMessage)
        json["errorMessage"] = utf8(*account.errorMessage);
    if (account.deltaToken)
        json["deltaToken"] = utf8(*account.deltaToken);
}

void from_json(const nlohmann::json &json, MailAccount &account)
{
    const JsonCoding::ObjectReader reader(json, QStringLiteral("a mail account"));
    // id, emailAddress, displayName, tenantId and syncStatus must be present; the account is
    // assigned only after every read succeeds, so a failure leaves it unchanged.
    account = {
        .id = reader.string("id"),
        .emailAddress = reader.string("emailAddress"),
        .displayName = reader.string("displayName"),
        .tenantId = reader.string("tenantId"),
        .lastSyncAt = reader.optionalDate("lastSyncAt"),
        .syncStatus = reader.enumeration<MailSyncStatus>("syncStatus"),
        .errorMessage = reader.optionalString("errorMessage"),
        .deltaToken = reader.optionalString("deltaToken"),
    };
}
