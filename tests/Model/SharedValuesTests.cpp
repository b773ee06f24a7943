/*
 * Checks small shared model values. Duplicate keys must hash and compare on both fields. The
 * embedding codec's byte layout, tolerance of trailing bytes, validity rule and bit-exact round
 * trip are pinned down. The list slicer's handling of any slice size is checked, and the OCR
 * progress JSON must carry every key.
 */
#include "Model/Chunked.h"
#include "Model/DocumentEmbedding.h"
#include "Model/DuplicateMatchInfo.h"
#include "Model/EmbeddingVectorCodec.h"
#include "Model/JsonDecodingError.h"
#include "Model/OCRProgress.h"
#include "Model/ReusableOCRText.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QSet>

#include <bit>
#include <cmath>
#include <limits>
#include <unordered_set>

// Keys sharing a hash but differing in file type, or sharing a type but differing in hash, are
// distinct in both Qt's and the standard library's hash sets. Equal keys also give equal qHash
// values under the same seed.
TEST(DuplicateGroupKey, HashesAndComparesBothFields)
{
    const DuplicateGroupKey pdf {QString(64, u'a'), QStringLiteral("pdf")};
    const DuplicateGroupKey txt {QString(64, u'a'), QStringLiteral("txt")};
    const DuplicateGroupKey other {QString(64, u'b'), QStringLiteral("pdf")};
    EXPECT_EQ(QSet<DuplicateGroupKey>({pdf, txt, other, pdf}).size(), 3);
    EXPECT_EQ((std::unordered_set<DuplicateGroupKey> {pdf, txt, other, pdf}).size(), 3u);
    EXPECT_EQ(qHash(pdf, 7), qHash(DuplicateGroupKey {QString(64, u'a'), QStringLiteral("pdf")}, 7));

    // The count in DuplicateMatchInfo takes part in equality, not just the key.
    EXPECT_NE((DuplicateMatchInfo {pdf, 2}), (DuplicateMatchInfo {pdf, 3}));
    ReusableOCRText reusable {.text = QStringLiteral("x"), .parserVersion = QStringLiteral("v"),
                              .diagnostics = std::nullopt, .pageMap = std::nullopt};
    // A page map that is present but default-constructed differs from one that is absent.
    ReusableOCRText withMap = reusable;
    withMap.pageMap = DocumentPageMap {};
    EXPECT_NE(reusable, withMap);
}

// Each component becomes exactly 4 bytes with nothing before them, so 100 components make 400
// bytes. An empty vector and an empty blob map to each other.
TEST(EmbeddingVectorCodec, WritesLittleEndianSinglePrecisionWithoutHeader)
{
    EXPECT_TRUE(EmbeddingVectorCodec::blob({}).isEmpty());
    EXPECT_EQ(EmbeddingVectorCodec::blob({1.0f}), QByteArray::fromHex("0000803f"));
    EXPECT_EQ(EmbeddingVectorCodec::blob({1.0f, -2.5f}), QByteArray::fromHex("0000803f000020c0"));
    EXPECT_EQ(EmbeddingVectorCodec::blob(std::vector<float>(100, 0.5f)).size(), 400);
    EXPECT_EQ(EmbeddingVectorCodec::vector(QByteArray::fromHex("0000803f000020c0")), (std::vector<float> {1.0f, -2.5f}));
    EXPECT_EQ(EmbeddingVectorCodec::vector(QByteArray()), std::vector<float> {});
}

// Only whole 4-byte groups are read and any remainder is ignored. For example, 7 bytes give one
// component, 9 bytes give two, and fewer than 4 give none.
TEST(EmbeddingVectorCodec, ReadsWholeComponentsAndIgnoresLeftOverBytes)
{
    struct Case {
        QByteArray blob;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {QByteArray::fromHex("00"), {}},
        {QByteArray::fromHex("0000803f"), {1.0f}},
        {QByteArray::fromHex("0000803f0000"), {1.0f}},
        {QByteArray::fromHex("0000803f000020"), {1.0f}},
        {QByteArray::fromHex("000080"), {}},
        {QByteArray::fromHex("0000803f000020c0ff"), {1.0f, -2.5f}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EmbeddingVectorCodec::vector(c.blob), c.expected) << c.blob.toHex().toStdString();
}

// A vector is valid only when it is non-empty, holds no NaN or infinity, and has at least one
// component whose magnitude is above a floor. That floor lies between 1e-7, which fails, and 2e-7,
// which passes, for either sign.
TEST(EmbeddingVectorCodec, AcceptsOnlyFiniteVectorsWithAComponentAboveTheNoiseFloor)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        std::vector<float> vector;
        bool valid;
    };
    const Case cases[] = {
        {{}, false},
        {{0.0f, 0.0f, -0.0f}, false},
        {{1e-7f, -1e-7f, 0.0f}, false},
        {{0.0f, 2e-7f}, true},
        {{-2e-7f}, true},
        {{5.0f, nan, 3.0f}, false},
        {{5.0f, infinity}, false},
        {{-infinity, 5.0f}, false},
        {{0.25f, -0.5f, 0.0f}, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(EmbeddingVectorCodec::isValid(cases[i].vector), cases[i].valid) << "case " << i;
}

// Components are compared as raw bits because NaN never equals itself and -0.0 equals 0.0. This
// shows that the blob carries the exact pattern, denormals and the largest float included.
TEST(EmbeddingVectorCodec, KeepsEveryBitPattern)
{
    const std::vector<float> special {-0.0f, std::numeric_limits<float>::infinity(),
                                      std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::quiet_NaN(),
                                      std::numeric_limits<float>::max(), 0.1f};
    const std::vector<float> read = EmbeddingVectorCodec::vector(EmbeddingVectorCodec::blob(special));
    ASSERT_EQ(read.size(), special.size());
    for (size_t i = 0; i < special.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(read[i]), std::bit_cast<std::uint32_t>(special[i])) << i;
}

// A size of 0 or less puts the whole list in one slice. A size at the type's maximum must not
// overflow. An empty list gives no slices at all, even with size 0.
TEST(Chunked, SlicesInOrderWithAShorterLastSlice)
{
    const QList<qint64> five {1, 2, 3, 4, 5};
    struct Case {
        QList<qint64> list;
        qsizetype size;
        QList<QList<qint64>> expected;
    };
    const Case cases[] = {
        {five, 2, {{1, 2}, {3, 4}, {5}}},
        {five, 5, {five}},
        {five, 200, {five}},
        {five, 1, {{1}, {2}, {3}, {4}, {5}}},
        {five, 0, {five}},
        {five, -3, {five}},
        {five, std::numeric_limits<qsizetype>::max(), {five}},
        {{}, 2, {}},
        {{}, 0, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(chunked(c.list, c.size), c.expected) << c.size;
}

// The JSON has exactly the three fields. Removing any single one makes decoding throw
// `JsonDecodingError` instead of filling in a default.
TEST(OCRProgressJson, ReadsBackAndRequiresEveryKey)
{
    const OCRProgress progress {.fileName = QStringLiteral("scan \u00e9.pdf"), .completedPages = 3, .totalPages = 10};
    const nlohmann::json json = progress;
    EXPECT_EQ(json.size(), 3u);
    EXPECT_EQ(nlohmann::json::parse(json.dump()).get<OCRProgress>(), progress);
    for (const char *key : {"fileName", "completedPages", "totalPages"}) {
        nlohmann::json missing = json;
        missing.erase(key);
        EXPECT_THROW(missing.get<OCRProgress>(), JsonDecodingError) << key;
    }
}
