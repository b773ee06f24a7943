/*
 * Checks the text ProximityQueryBuilder writes for a NEAR search between two fields, and that the
 * query parser reads it back as a single proximity. Each field is trimmed and stripped of
 * quotation marks. It is written bare when it is one plain word and quoted otherwise, and the
 * distance is clamped.
 */
#include "Query/ProximityQueryBuilder.h"
#include "Query/SearchQueryParser.h"

#include <gtest/gtest.h>

namespace {

TEST(ProximityQueryBuilder, WritesPlainWordsAsWordsAndEverythingElseAsPhrases)
{
    using ProximityQueryBuilder::query;
    // A field stays bare only as a plain word: spaces, punctuation, symbols such as + or an
    // operator keyword in any case force quotes, and straight and curly quotation marks inside are
    // dropped.
    EXPECT_EQ(query(QStringLiteral("contract"), QStringLiteral("waiver"), 15), QStringLiteral("contract NEAR/15 waiver"));
    EXPECT_EQ(query(QStringLiteral("Rule 1.7"), QStringLiteral("consent"), 20),
              QStringLiteral("\"Rule 1.7\" NEAR/20 consent"));
    EXPECT_EQ(query(QStringLiteral(" \u201Cindemnity\u201D "), QStringLiteral("\"a\"b\""), 1),
              QStringLiteral("\"indemnity\" NEAR/1 \"ab\""));
    EXPECT_EQ(query(QStringLiteral("near"), QStringLiteral("Or"), 2), QStringLiteral("\"near\" NEAR/2 \"Or\""));
    EXPECT_EQ(query(QStringLiteral("and"), QStringLiteral("NOT"), 2), QStringLiteral("\"and\" NEAR/2 \"NOT\""));
    // Distances are clamped into 0 to 1000, and a blank field leaves an empty left side rather
    // than failing.
    EXPECT_EQ(query(QStringLiteral("a"), QStringLiteral("b"), -5), QStringLiteral("a NEAR/0 b"));
    EXPECT_EQ(query(QStringLiteral("a"), QStringLiteral("b"), 5000), QStringLiteral("a NEAR/1000 b"));
    EXPECT_EQ(query(QStringLiteral("  "), QStringLiteral("waiver"), 3), QStringLiteral(" NEAR/3 waiver"));
    EXPECT_EQ(query(QStringLiteral("e\u0301cole_2"), QStringLiteral("c++"), 3),
              QStringLiteral("e\u0301cole_2 NEAR/3 \"c++\""));

    // What it writes parses back into the proximity it describes.
    const QueryNode parsed = SearchQueryParser().parse(query(QStringLiteral("Rule 1.7"), QStringLiteral("near"), 4));
    EXPECT_EQ(parsed, QueryNode::near(QueryNode::phrase(QStringLiteral("Rule 1.7")),
                                      QueryNode::phrase(QStringLiteral("near")), 4));
}

TEST(ProximityQueryBuilder, QuotationMarksAndSpacesStayCharactersOfTheirOwn)
{
    // A field that begins with a combining mark would fuse with the opening quotation
    // mark, and one that ends with a prepended character (U+0600, U+0D4E) with the
    // closing mark or the space before NEAR; the parser would then see no phrase.
    const QString fields[][2] = {
        {QStringLiteral("\u0301 iN N"), QStringLiteral("c")},
        {QStringLiteral("c"), QStringLiteral("\u201C\u0301 x")},
        {QStringLiteral("50\u0600"), QStringLiteral("x\u0D4E")},
        {QStringLiteral("x\u0D4E"), QStringLiteral("y")},
        {QStringLiteral("\u1011 \U0001F640"), QStringLiteral("\u17C0 c")},
    };
    // Only the node type is checked: each built text must parse to a Near at its root.
    for (const auto &[left, right] : fields) {
        const QString built = ProximityQueryBuilder::query(left, right, 3);
        EXPECT_TRUE(SearchQueryParser().parse(built).as<QueryNode::Near>()) << built.toStdString();
    }
}

TEST(ProximityQueryBuilder, HasWordsNeedsALetterOrNumber)
{
    using ProximityQueryBuilder::hasWords;
    // Whitespace or punctuation alone has no words; a single digit or accented letter is enough.
    EXPECT_FALSE(hasWords(QString()));
    EXPECT_FALSE(hasWords(QStringLiteral("  \t")));
    EXPECT_FALSE(hasWords(QStringLiteral("\"$%&\"")));
    EXPECT_TRUE(hasWords(QStringLiteral("7")));
    EXPECT_TRUE(hasWords(QStringLiteral("\u00E9")));
}

}
