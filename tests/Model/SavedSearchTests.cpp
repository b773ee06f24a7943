/*
 * Checks the JSON form of a saved search: the exact keys and values written, a lossless round
 * trip, tolerance of unknown keys and lower-case ids, and a `JsonDecodingError` with a full
 * sentence for every malformed object or text.
 */
#include "Model/JsonCoding.h"
#include "Model/JsonDecodingError.h"
#include "Model/SavedSearch.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// The name mixes accented letters with a character outside the Basic Multilingual Plane, and
// savedAt has a fractional part, so the round trip must keep both exactly.
const SavedSearch sample {
    .id = QUuid::fromString(QStringLiteral("6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b")),
    .name = QStringLiteral("Leases \u00e9t\u00e9 \U0001F4C4"),
    .query = QStringLiteral("lease AND \"rent review\""),
    .mode = SearchMode::ai,
    .savedAt = 1'700'000'000.25,
};

} // namespace

TEST(SavedSearch, WritesTheDocumentedFormAndReadsItBack)
{
    const nlohmann::json json = sample;
    // Exactly five keys are written, with no extras.
    EXPECT_EQ(json.size(), 5u);
    EXPECT_EQ(json.at("id"), "6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B");
    EXPECT_EQ(json.at("mode"), "ai");
    // savedAt is stored as the in-memory time minus 978,307,200 seconds. Reading it back adds that
    // offset again, as the equality check below shows.
    EXPECT_DOUBLE_EQ(json.at("savedAt").get<double>(), 1'700'000'000.25 - 978'307'200);

    const SavedSearch read = nlohmann::json::parse(json.dump()).get<SavedSearch>();
    EXPECT_EQ(read, sample);

    // The other mode and a negative time before the stored offset's zero must survive a round trip
    // too.
    SavedSearch boolean = sample;
    boolean.mode = SearchMode::boolean;
    boolean.savedAt = -0.5;
    EXPECT_EQ(nlohmann::json(boolean).get<SavedSearch>(), boolean);
}

// Decoding skips keys it does not know and reads the id without caring about letter case, though
// encoding writes it in upper case.
TEST(SavedSearch, IgnoresUnknownKeysAndAcceptsLowerCaseIds)
{
    nlohmann::json json = sample;
    json["colour"] = "blue";
    json["id"] = "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b";
    EXPECT_EQ(json.get<SavedSearch>(), sample);
}

TEST(SavedSearch, RejectsMalformedObjectsWithASentence)
{
    const auto with = [](const char *key, nlohmann::json value) {
        nlohmann::json json = sample;
        json[key] = std::move(value);
        return json;
    };
    const auto without = [](const char *key) {
        nlohmann::json json = sample;
        json.erase(key);
        return json;
    };
    // Each case rejects one rule. A key is missing. A value has the wrong type or is null. A mode
    // name differs in case ("Boolean") or is not a mode at all ("failed"). An id has braces, has
    // no hyphens, or holds a non-hex digit. The top level is not an object at all.
    const nlohmann::json cases[] = {
        without("id"),
        without("name"),
        without("query"),
        without("mode"),
        without("savedAt"),
        with("name", nullptr),
        with("name", 3),
        with("mode", "Boolean"),
        with("mode", "failed"),
        with("savedAt", "yesterday"),
        with("id", "{6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B}"),
        with("id", "6F1C2A3B4D5E4F608A7B9C0D1E2F3A4B"),
        with("id", "6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4G"),
        nlohmann::json::array(),
        "a text",
    };
    // Accepting any case is a failure. A rejection must read as one sentence: the fixed lead-in at
    // the start and a full stop at the end.
    for (const nlohmann::json &json : cases) {
        try {
            json.get<SavedSearch>();
            ADD_FAILURE() << "accepted " << json.dump();
        } catch (const JsonDecodingError &error) {
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("Could not read a saved search: ")))
                << error.what();
            EXPECT_TRUE(error.message().endsWith(u'.')) << error.what();
        }
    }
}

TEST(SavedSearch, MalformedTextIsAClearError)
{
    // Empty text, an unclosed object, a missing value, an unclosed array and bytes that are not
    // valid UTF-8 must all throw rather than produce a value.
    for (const char *text : {"", "{", "{\"id\": }", "[1, 2", "\xff\xfe"}) {
        EXPECT_THROW(JsonCoding::parse(text, QStringLiteral("the saved searches")), JsonDecodingError) << text;
    }
}
