/*
 * Tests the JSON form of IndexRecoverySnapshot. A snapshot with one root, one mail account and one
 * ignored document must survive encoding, dumping to text and decoding unchanged. Malformed input
 * must raise JsonDecodingError, while an unknown extra key is tolerated.
 */
#include "Model/JsonDecodingError.h"
#include "Store/IndexRecoverySnapshot.h"

#include <QUuid>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

TEST(IndexRecoverySnapshot, RoundTripsEveryRecordKind)
{
    IndexRoot root;
    root.id = QUuid::createUuid();
    root.path = QStringLiteral("/home/ada");
    root.lastScanAt = 1.5e9;
    // The largest unsigned 64-bit value, to check that the event ID keeps all its bits through the
    // JSON number.
    root.lastEventID = 18446744073709551615ull;
    MailAccount account;
    account.id = QStringLiteral("a");
    account.emailAddress = QStringLiteral("ada@example.com");
    account.deltaToken = QStringLiteral("token");
    DocumentRecord ignored;
    ignored.id = 7;
    ignored.path = QStringLiteral("/home/ada/big.iso");
    ignored.modifiedAt = 1700000000.25;
    ignored.extractionStatus = ExtractionStatus::ignored;
    const IndexRecoverySnapshot snapshot{{root}, {account}, {ignored}};
    const nlohmann::json json = snapshot;
    // One key per record list: roots, accounts and ignored.
    EXPECT_EQ(json.size(), 3u);
    const auto decoded = nlohmann::json::parse(json.dump()).get<IndexRecoverySnapshot>();
    EXPECT_EQ(decoded.roots, snapshot.roots);
    EXPECT_EQ(decoded.accounts, snapshot.accounts);
    EXPECT_EQ(decoded.ignored, snapshot.ignored);
}

TEST(IndexRecoverySnapshot, RejectsMissingKeysAndBadRecords)
{
    // Each text breaks one rule: the ignored key is missing, roots is an object instead of an
    // array, a root has no field but path, and the top level is an array.
    for (const char *text : {R"({"roots":[],"accounts":[]})", R"({"roots":{},"accounts":[],"ignored":[]})",
                             R"({"roots":[{"path":"/x"}],"accounts":[],"ignored":[]})", R"([])"})
        EXPECT_THROW(nlohmann::json::parse(text).get<IndexRecoverySnapshot>(), JsonDecodingError) << text;
    EXPECT_NO_THROW(nlohmann::json::parse(R"({"roots":[],"accounts":[],"ignored":[],"other":1})")
                        .get<IndexRecoverySnapshot>());
}

}
