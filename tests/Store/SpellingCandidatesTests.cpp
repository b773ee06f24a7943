/*
 * Checks how spelling suggestions are found and ranked from vocabulary rows, and how a vocabulary
 * range's bounds and lengths are counted in Unicode scalars. Candidates carry a term, its count, a
 * distance and a literal distance. Ranking puts nearer terms first, then more frequent ones, then
 * code-point order.
 */
#include "Store/SpellingCandidates.h"
#include "Store/VocabularyRange.h"

#include <gtest/gtest.h>

#include <vector>

using SpellingCandidates::Candidate;
using SpellingCandidates::PrefilterRow;

namespace {

QStringList termsOf(const QList<VocabularySuggestion> &suggestions)
{
    QStringList terms;
    for (const VocabularySuggestion &suggestion : suggestions)
        terms.append(suggestion.term);
    return terms;
}

TEST(SpellingCandidatesTest, NearerBeatsMoreFrequentAndEqualsGoByCountThenCodePoints)
{
    // The fields after each term are the count and the two distances.
    const QList<VocabularySuggestion> ranked = SpellingCandidates::rankedSuggestions({
        {QStringLiteral("contrast"), 900, 2, 2},
        {QStringLiteral("contract"), 1, 0, 0},
        {QStringLiteral("𝒸ontract"), 5, 1, 1},
        {QStringLiteral("contracts"), 5, 1, 1},
        {QStringLiteral("\uFFFDontract"), 5, 1, 1},
        {QStringLiteral("contrat"), 50, 1, 1},
        {QStringLiteral("cntract"), 70, 1, 2},
    });
    // The word itself (distance 0) is never offered. Code-point order puts U+FFFD before
    // U+1D4B8, whose UTF-16 form would sort first.
    EXPECT_EQ(termsOf(ranked), (QStringList{QStringLiteral("contrat"), QStringLiteral("contracts"),
                                            QStringLiteral("\uFFFDontract"), QStringLiteral("𝒸ontract"),
                                            QStringLiteral("cntract"), QStringLiteral("contrast")}));
    EXPECT_EQ(ranked.front().occurrences, 50);
}

// "agree" and "agreeable" are too far from both forms to be offered. The exact stem stays here at
// distance 0; only the ranking drops it.
TEST(SpellingCandidatesTest, DistancesFromStemAndTypedWord)
{
    const std::vector<PrefilterRow> rows = {
        {QStringLiteral("agreement"), 40}, {QStringLiteral("agreeable"), 3}, {QStringLiteral("agremeent"), 2},
        {QStringLiteral("agree"), 9},      {QStringLiteral("agrement"), 7},
    };
    // The stem as the tokenizer would give it for "agreements" is "agreement".
    const std::vector<Candidate> found =
        SpellingCandidates::candidates(QStringLiteral("agreements"), QStringLiteral("agreement"), rows);
    const std::vector<Candidate> expected = {
        {QStringLiteral("agreement"), 40, 0, 0},
        {QStringLiteral("agremeent"), 2, 1, 1},
        {QStringLiteral("agrement"), 7, 1, 1},
    };
    EXPECT_EQ(found, expected);
}

// Both the typed word and the stem are "draftingxx" here. The literal distance is therefore 2, but
// the reported distance is capped at 1 because the term is not the stem.
TEST(SpellingCandidatesTest, TrailingSlackOfTheTypedWordCountsButNeverAsAnExactMatch)
{
    // "draftingxx" is 2 trailing characters away from "drafting" by the typed word's
    // slack, yet the term differs from the stem, so it is offered at distance 1.
    const std::vector<Candidate> found = SpellingCandidates::candidates(
        QStringLiteral("draftingxx"), QStringLiteral("draftingxx"), {{QStringLiteral("drafting"), 4}});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().distance, 1);
    EXPECT_EQ(found.front().literalDistance, 2);
}

// 500 rows share a count of 7, and "zzz" alone has 8, so it comes first. The other 199 places go
// to ties in code-point order: t000-1 to t038-5 fill 195 places, then t039-1 to t039-4.
TEST(SpellingCandidatesTest, MostFrequentKeepsTwoHundredByCountThenCodePointOrder)
{
    std::vector<PrefilterRow> rows;
    for (int length = 1; length <= 5; ++length) {
        for (int index = 0; index < 100; ++index)
            rows.push_back({QStringLiteral("t%1-%2").arg(index, 3, 10, QLatin1Char('0')).arg(length), 7});
    }
    rows.push_back({QStringLiteral("zzz"), 8});
    const std::vector<PrefilterRow> kept = SpellingCandidates::mostFrequent(rows);
    ASSERT_EQ(kept.size(), 200u);
    EXPECT_EQ(kept.front().term, QStringLiteral("zzz"));
    EXPECT_EQ(kept[1].term, QStringLiteral("t000-1"));
    EXPECT_EQ(kept.back().term, QStringLiteral("t039-4"));
}

// The bound is the next scalar after the given one. It skips the surrogate block, so 0xD7FF leads
// to 0xE000. After 0xFFFF comes 0x10000, a surrogate pair in UTF-16. The last scalar, 0x10FFFF,
// has no bound.
TEST(VocabularyRangeTest, UpperBoundsSkipSurrogatesAndEndAtTheLastScalar)
{
    EXPECT_EQ(VocabularyRange::upperBound(U'a'), QStringLiteral("b"));
    EXPECT_EQ(VocabularyRange::upperBound(U'\u00E9'), QStringLiteral("\u00EA"));
    EXPECT_EQ(VocabularyRange::upperBound(0xD7FF), QStringLiteral("\uE000"));
    EXPECT_EQ(VocabularyRange::upperBound(0xFFFF), VocabularyRange::text(0x10000));
    EXPECT_EQ(VocabularyRange::upperBound(0x10FFFF), std::nullopt);
}

// "𝒸ab" is four UTF-16 units but three scalars. The first scalar of an empty string is absent.
TEST(VocabularyRangeTest, ScalarsCountAsSQLiteCountsThem)
{
    EXPECT_EQ(VocabularyRange::firstScalar(QString()), std::nullopt);
    EXPECT_EQ(VocabularyRange::firstScalar(QStringLiteral("𝒸ab")), char32_t(0x1D4B8));
    EXPECT_EQ(VocabularyRange::firstScalar(QStringLiteral("договор")), char32_t(U'д'));
    EXPECT_EQ(VocabularyRange::scalarCount(QStringLiteral("𝒸ab")), 3);
    EXPECT_EQ(VocabularyRange::scalarCount(QStringLiteral("συμβαση")), 7);
}

}
