#include "Query/SpellingDistance.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

struct DistanceCase {
    const char16_t *from;
    const char16_t *to;
    int expected;
};

class SpellingDistanceCases : public ::testing::TestWithParam<DistanceCase> {};

TEST_P(SpellingDistanceCases, MatchesOptimalStringAlignment)
{
    const DistanceCase &c = GetParam();
    const QString from = QString::fromUtf16(c.from);
    const QString to = QString::fromUtf16(c.to);
    EXPECT_EQ(SpellingDistance::distance(from, to), c.expected) << from.toStdString() << " -> " << to.toStdString();
    EXPECT_EQ(SpellingDistance::distance(to, from), c.expected) << "distance must be symmetric";
}

INSTANTIATE_TEST_SUITE_P(
    Words, SpellingDistanceCases,
    ::testing::Values(
        DistanceCase{u"", u"", 0},
        DistanceCase{u"", u"abc", 3},
        DistanceCase{u"lease", u"lease", 0},
        DistanceCase{u"kitten", u"sitting", 3},
        DistanceCase{u"abcd", u"acbd", 1},
        // A transposed pair is not edited again: unrestricted Damerau distance would give 2.
        DistanceCase{u"ca", u"abc", 3},
        DistanceCase{u"aa", u"aa", 0},
        DistanceCase{u"jhn", u"john", 1},
        // Case and diacritics are not folded here; callers fold first when they mean to.
        DistanceCase{u"Lease", u"lease", 1},
        DistanceCase{u"naïve", u"naive", 1},
        // Canonically equivalent spellings are the same character.
        DistanceCase{u"caf\u00e9", u"cafe\u0301", 0},
        DistanceCase{u"cafe\u0301s", u"caf\u00e9", 1},
        // Characters of several code points count and transpose as one.
        DistanceCase{u"e\u0301a", u"ae\u0301", 1},
        DistanceCase{u"a\U0001F468\u200D\U0001F469\u200D\U0001F467b", u"ab", 1},
        DistanceCase{u"\U0001F1E9\U0001F1EAx", u"\U0001F1EB\U0001F1F7x", 1},
        DistanceCase{u"\U0001D49Cbc", u"abc", 1},
        DistanceCase{u"\u00fcber", u"ubre", 2}));

TEST(SpellingDistance, TableHoldsPrefixDistances)
{
    const auto [a, b] = SpellingDistance::characters(QStringLiteral("ab"), QStringLiteral("ba"));
    const SpellingDistance::DistanceTable table = SpellingDistance::distanceTable(a, b);
    ASSERT_EQ(table.rows, 3);
    ASSERT_EQ(table.columns, 3);
    const std::vector<int> expected = {
        0, 1, 2,
        1, 1, 1,
        2, 1, 1,
    };
    EXPECT_EQ(table.cells, expected);
}

TEST(SpellingDistance, SeparateCallsDoNotConfuseClusters)
{
    // Each call numbers its multi-code-point characters afresh, so a cluster seen only in
    // the second word must not match one seen only in the first.
    EXPECT_EQ(SpellingDistance::distance(QStringLiteral("x\u0301"), QStringLiteral("y\u0301")), 1);
    EXPECT_EQ(SpellingDistance::distance(QStringLiteral("x\u0301y\u0301"), QStringLiteral("y\u0301x\u0301")), 1);
}

struct SlackCase {
    const char16_t *typed;
    const char16_t *candidate;
    int maxSlack;
    int expected;
};

class SuggestionDistanceCases : public ::testing::TestWithParam<SlackCase> {};

TEST_P(SuggestionDistanceCases, ForgivesTrailingCharactersOfALongerTypedWord)
{
    const SlackCase &c = GetParam();
    EXPECT_EQ(SpellingDistance::suggestionDistance(QString::fromUtf16(c.typed), QString::fromUtf16(c.candidate),
                                                   c.maxSlack),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Words, SuggestionDistanceCases,
    ::testing::Values(
        SlackCase{u"agreements", u"agreement", 2, 0},
        SlackCase{u"agreements", u"agreement", 0, 1},
        SlackCase{u"agreementsxy", u"agreement", 2, 1},
        SlackCase{u"agreementxyz", u"agreement", 2, 1},
        SlackCase{u"agrement", u"agreement", 2, 1},
        // Not longer than the candidate: no slack, the plain distance.
        SlackCase{u"agree", u"agreement", 2, 4},
        SlackCase{u"contarct", u"contract", 2, 1},
        SlackCase{u"leases", u"lease", -1, 1},
        SlackCase{u"ab", u"", 2, 0},
        SlackCase{u"d\u00e9p\u00f4ts", u"de\u0301po\u0302t", 2, 0}));

}
