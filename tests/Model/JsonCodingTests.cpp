/*
 * Tests JsonCoding: ObjectReader's typed reads from a JSON object, the date shift between Unix
 * seconds and stored seconds, and the UUID text form. The reader helper wraps a JSON value with
 * the description "a test record", which JsonDecodingError messages quote. Reads that find a wrong
 * type, an out-of-range number, or a null or missing required key throw rather than return a
 * substitute value.
 */
#include "Model/JsonCoding.h"
#include "Model/JsonDecodingError.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

JsonCoding::ObjectReader reader(const nlohmann::json &json)
{
    return JsonCoding::ObjectReader(json, QStringLiteral("a test record"));
}

} // namespace

// int64 accepts the whole float 3.0 but refuses 2^63, which is one past its maximum, as well as
// 3.5 and the string "3". uint64 reaches 2^64-1 and refuses -1.
TEST(JsonCoding, IntegersReadExactlyOrNotAtAll)
{
    const nlohmann::json json = nlohmann::json::parse(R"({
        "max": 9223372036854775807, "min": -9223372036854775808, "tooBig": 9223372036854775808,
        "umax": 18446744073709551615, "negative": -1, "whole": 3.0, "fraction": 3.5, "text": "3"
    })");
    const JsonCoding::ObjectReader object = reader(json);
    EXPECT_EQ(object.int64("max"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(object.int64("min"), std::numeric_limits<qint64>::min());
    EXPECT_EQ(object.uint64("umax"), std::numeric_limits<quint64>::max());
    EXPECT_EQ(object.uint64("tooBig"), quint64(1) << 63);
    EXPECT_EQ(object.int64("whole"), 3);
    for (const char *key : {"tooBig", "fraction", "text"})
        EXPECT_THROW(object.int64(key), JsonDecodingError) << key;
    for (const char *key : {"negative", "fraction", "text"})
        EXPECT_THROW(object.uint64(key), JsonDecodingError) << key;
}

// Optional reads return nullopt for null or missing keys but still throw on a wrong type. Required
// reads throw, with messages that tell a null value from a missing key.
TEST(JsonCoding, OptionalKeysReadMissingAndNullAsAbsent)
{
    const nlohmann::json json = nlohmann::json::parse(R"({"n": null, "s": "x", "b": false})");
    const JsonCoding::ObjectReader object = reader(json);
    EXPECT_EQ(object.optionalString("n"), std::nullopt);
    EXPECT_EQ(object.optionalString("missing"), std::nullopt);
    EXPECT_EQ(object.optionalString("s"), QStringLiteral("x"));
    EXPECT_EQ(object.optionalBoolean("b"), false);
    EXPECT_THROW(object.optionalDate("s"), JsonDecodingError);

    try {
        object.string("n");
        ADD_FAILURE();
    } catch (const JsonDecodingError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Could not read a test record: the value of \"n\" is null."));
    }
    try {
        object.string("missing");
        ADD_FAILURE();
    } catch (const JsonDecodingError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Could not read a test record: the key \"missing\" is missing."));
    }
}

// jsonDate subtracts 978,307,200 and unixDate adds it, so date() reads a stored 1.5 as
// 978,307,201.5.
TEST(JsonCoding, DatesCountFromTwoThousandOne)
{
    EXPECT_EQ(JsonCoding::jsonDate(978'307'200.0), 0.0);
    EXPECT_EQ(JsonCoding::unixDate(-978'307'200.0), 0.0);
    const nlohmann::json json = {{"d", 1.5}};
    EXPECT_EQ(reader(json).date("d"), 978'307'201.5);
}

// uuidText writes upper case. parseUuid accepts only the bare 36-character hyphenated form:
// braces, a '+' separator, a short text and an empty text give nullopt. The all-zero text gives
// QUuid(), not nullopt.
TEST(JsonCoding, UuidsAreUpperCaseAndStrictlyHyphenated)
{
    const QUuid uuid = QUuid::fromString(QStringLiteral("abcdef01-2345-6789-abcd-ef0123456789"));
    EXPECT_EQ(JsonCoding::uuidText(uuid), "ABCDEF01-2345-6789-ABCD-EF0123456789");
    EXPECT_EQ(JsonCoding::parseUuid(u"ABCDEF01-2345-6789-ABCD-EF0123456789"), uuid);
    EXPECT_EQ(JsonCoding::parseUuid(u"00000000-0000-0000-0000-000000000000"), QUuid());
    for (const char16_t *text : {u"", u"{abcdef01-2345-6789-abcd-ef0123456789}", u"abcdef01+2345-6789-abcd-ef0123456789",
                                 u"abcdef01-2345-6789-abcd-ef012345678"})
        EXPECT_EQ(JsonCoding::parseUuid(text), std::nullopt);
}
