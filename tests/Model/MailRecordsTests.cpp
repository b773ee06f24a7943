/*
 * Tests the mail records. It checks MailSyncStatus text conversion, MailAccount JSON writing and
 * reading, the refusal of malformed accounts, and equality and emptiness for MailMessage,
 * MailAccount and MailSearchFilters. bareAccount sets only the fields that are always written, and
 * the tests derive every other case from it by adding optionals or editing its JSON.
 */
#include "Model/JsonDecodingError.h"
#include "Model/MailAccount.h"
#include "Model/MailMessage.h"
#include "Model/MailSearchFilters.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

MailAccount bareAccount()
{
    MailAccount account;
    account.id = QStringLiteral("acc-1");
    account.emailAddress = QStringLiteral("ann@example.com");
    account.displayName = QStringLiteral("Ann \u00c5berg");
    account.tenantId = QStringLiteral("tenant");
    account.syncStatus = MailSyncStatus::paused;
    return account;
}

} // namespace

TEST(MailSyncStatus, TextsMatchExactly)
{
    // Each status must survive toString then fromString. Texts are matched exactly, so "Active"
    // and unknown texts give nullopt.
    for (const MailSyncStatus status :
         {MailSyncStatus::active, MailSyncStatus::syncing, MailSyncStatus::paused, MailSyncStatus::error})
        EXPECT_EQ(fromString<MailSyncStatus>(toString(status)), status);
    EXPECT_EQ(toString(MailSyncStatus::syncing), QStringLiteral("syncing"));
    EXPECT_EQ(fromString<MailSyncStatus>(u"failed"), std::nullopt);
    EXPECT_EQ(fromString<MailSyncStatus>(u"Active"), std::nullopt);
}

TEST(MailAccountJson, WritesOnlyPresentOptionalsAndReadsBack)
{
    const MailAccount bare = bareAccount();
    const nlohmann::json json = bare;
    // A bare account writes exactly its five set fields; unset optionals are left out.
    EXPECT_EQ(json.size(), 5u);
    for (const char *key : {"id", "emailAddress", "displayName", "tenantId", "syncStatus"})
        EXPECT_TRUE(json.contains(key)) << key;
    EXPECT_EQ(nlohmann::json::parse(json.dump()).get<MailAccount>(), bare);

    MailAccount full = bare;
    full.lastSyncAt = 1'600'000'000.5;
    full.syncStatus = MailSyncStatus::error;
    full.errorMessage = QStringLiteral("Token expired");
    // An empty but present deltaToken must round trip as present, not read back as absent.
    full.deltaToken = QString();
    EXPECT_EQ(nlohmann::json::parse(nlohmann::json(full).dump()).get<MailAccount>(), full);
    // lastSyncAt is stored as 1,600,000,000.5 minus 978,307,200.
    EXPECT_DOUBLE_EQ(nlohmann::json(full).at("lastSyncAt").get<double>(), 1'600'000'000.5 - 978'307'200);
}

TEST(MailAccountJson, NullAndMissingOptionalsAreAbsent)
{
    // Null optionals and an unknown key read as the bare account. Writing it back leaves
    // errorMessage out rather than writing null.
    nlohmann::json json = bareAccount();
    json["errorMessage"] = nullptr;
    json["lastSyncAt"] = nullptr;
    json["extra"] = true;
    const MailAccount read = json.get<MailAccount>();
    EXPECT_EQ(read, bareAccount());
    EXPECT_FALSE(nlohmann::json(read).contains("errorMessage"));
}

TEST(MailAccountJson, RefusesMalformedAccounts)
{
    const auto edited = [](const char *key, const nlohmann::json &value) {
        nlohmann::json json = bareAccount();
        if (value.is_discarded())
            json.erase(key);
        else
            json[key] = value;
        return json;
    };
    const nlohmann::json gone = nlohmann::json::value_t::discarded;
    // Each case must throw JsonDecodingError: an unknown or missing status, a missing id, a null
    // tenantId, or a wrong-typed displayName, lastSyncAt or deltaToken.
    const nlohmann::json cases[] = {
        edited("syncStatus", "failed"), edited("syncStatus", gone), edited("id", gone),
        edited("tenantId", nullptr),    edited("displayName", 1),   edited("lastSyncAt", "never"),
        edited("deltaToken", false),
    };
    for (const nlohmann::json &json : cases)
        EXPECT_THROW(json.get<MailAccount>(), JsonDecodingError) << json.dump();
}

TEST(MailRecords, EqualityCoversEveryField)
{
    MailMessage message;
    message.subject = QStringLiteral("Lease");
    MailMessage later = message;
    later.lastIndexedAt = 1;
    EXPECT_NE(message, later);

    MailAccount other = bareAccount();
    other.deltaToken = QStringLiteral("t");
    EXPECT_NE(other, bareAccount());

    // isEmpty is false as soon as any field is set, even to dateTo 0 or to a list holding one
    // empty string.
    MailSearchFilters filters;
    EXPECT_TRUE(filters.isEmpty());
    filters.dateTo = 0;
    EXPECT_FALSE(filters.isEmpty());
    filters = {};
    filters.fromTerms = {QString()};
    EXPECT_FALSE(filters.isEmpty());
}
