/*
 * Checks the search expression OCRSearch builds from a query plan. A plain AND of words gets a
 * content clause that requires every word, either as typed or in forms where one character or pair
 * is swapped for a look-alike, such as l for 1 or m for rn. A second content clause then requires
 * at least one longer word exactly as typed. Any other query shape gets no expression. Plans come
 * either from the helpers below, built directly from QueryNode terms, or from text parsed by
 * SearchQueryPlan::make.
 */
#include "Query/OCRSearch.h"
#include "Query/SearchQueryPlan.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Wraps a root node in a plan whose other three members are left empty, so each test varies only
// the root.
SearchQueryPlan planOf(QueryNode root)
{
    return SearchQueryPlan{std::move(root), {}, {}, std::nullopt};
}

// Builds an AND with one term per word, the shape the expression accepts; a one-word list still
// gives a one-child AND, which is refused.
SearchQueryPlan wordsPlan(const QStringList &words)
{
    std::vector<QueryNode> terms;
    for (const QString &word : words)
        terms.push_back(QueryNode::term(word));
    return planOf(QueryNode::andOf(std::move(terms)));
}

TEST(OCRSearch, ExpandsEachWordAndRequiresAnAnchor)
{
    // Each variant swaps one character: l becomes 1 and then i, and e becomes c, while "term" gets
    // none; both words are long enough to appear in the anchor clause.
    const QString leaseTerm = QStringLiteral(
        "content : ((\"lease\" OR \"1ease\" OR \"iease\" OR \"lcase\" OR \"leasc\") AND (\"term\"))"
        " AND content : (\"lease\" OR \"term\")");
    EXPECT_EQ(OCRSearch::expression(wordsPlan({QStringLiteral("lease"), QStringLiteral("term")})), leaseTerm);
    // Case is folded before expansion, so capitalised and upper-case input give the identical
    // expression.
    EXPECT_EQ(OCRSearch::expression(wordsPlan({QStringLiteral("Lease"), QStringLiteral("TERM")})), leaseTerm);

    // Variants follow one table order for each word and go left to right within each swap:
    // "document" gives o to 0, e to c, c to e, m to rn and then d to cl, and "memorandum" turns
    // each of its three m's into rn in turn.
    EXPECT_EQ(OCRSearch::expression(wordsPlan({QStringLiteral("document"), QStringLiteral("memorandum")})),
              QStringLiteral("content : ((\"document\" OR \"d0cument\" OR \"documcnt\" OR \"doeument\" OR "
                             "\"docurnent\" OR \"clocument\") AND (\"memorandum\" OR \"mem0randum\" OR "
                             "\"mcmorandum\" OR \"rnemorandum\" OR \"mernorandum\" OR \"memorandurn\" OR "
                             "\"memoranclum\")) AND content : (\"document\" OR \"memorandum\")"));

    // Words of 3 letters are required in some form but are no anchors.
    EXPECT_EQ(OCRSearch::expression(wordsPlan({QStringLiteral("settlement"), QStringLiteral("tax")})),
              QStringLiteral("content : ((\"settlement\" OR \"sett1ement\" OR \"settiement\" OR \"scttlement\" OR "
                             "\"settlcment\" OR \"settlemcnt\" OR \"settlernent\") AND (\"tax\")) AND content : "
                             "(\"settlement\")"));
}

TEST(OCRSearch, ReplacesOneNonOverlappingOccurrenceAtATime)
{
    // Swaps run both ways and are made one at a time. w becomes vv, and vv becomes w only at the
    // non-overlapping matches at index 0 and 2 of "vvvvw", never at 1 or 3. In "mmrnm" each m
    // becomes rn before the rn becomes m.
    const auto expression = OCRSearch::expression(wordsPlan({QStringLiteral("vvvvw"), QStringLiteral("mmrnm")}));
    ASSERT_TRUE(expression.has_value());
    EXPECT_TRUE(expression->startsWith(
        QStringLiteral("content : ((\"vvvvw\" OR \"vvvvvv\" OR \"wvvw\" OR \"vvww\") AND (\"mmrnm\" OR \"rnmrnm\" OR "
                       "\"mrnrnm\" OR \"mmrnrn\" OR \"mmmm\"))")))
        << expression->toStdString();
}

TEST(OCRSearch, KeepsTheFirst32VariantsInTableOrder)
{
    // 12 o, 12 i: 12 variants for o -> 0, 12 for i -> 1, then only 8 of the 12 for i -> l.
    const QString word = QStringLiteral("oi").repeated(12);
    const auto expression = OCRSearch::expression(wordsPlan({word, QStringLiteral("lease")}));
    ASSERT_TRUE(expression.has_value());
    // Takes the first word's group: the text before the first ") AND (", with the opening "content
    // : ((" removed, leaves its quoted forms joined by OR.
    const QString group = expression->section(QStringLiteral(") AND ("), 0, 0).mid(QStringLiteral("content : ((").size());
    const QStringList forms = group.split(QStringLiteral(" OR "));
    // Index 1 holds the first o to 0, index 13 the first i to 1, and index 32 the eighth i to l,
    // at character 15; the ninth, at character 17, falls past the cap.
    ASSERT_EQ(forms.size(), 33);
    EXPECT_EQ(forms.first(), u'"' + word + u'"');
    EXPECT_EQ(forms[1], QStringLiteral("\"0ioioioioioioioioioioioi\""));
    EXPECT_EQ(forms[13], QStringLiteral("\"o1oioioioioioioioioioioi\""));
    EXPECT_EQ(forms[32], QStringLiteral("\"oioioioioioioioloioioioi\""));
    EXPECT_FALSE(group.contains(QStringLiteral("oioioioioioioioioloioioi")));
}

TEST(OCRSearch, GivesNothingForOtherQueries)
{
    const std::vector<std::pair<const char *, SearchQueryPlan>> refused = {
        {"one word", wordsPlan({QStringLiteral("settlement")})},
        {"no word long enough for variants", wordsPlan({QStringLiteral("tax"), QStringLiteral("law")})},
        {"digit", wordsPlan({QStringLiteral("lease"), QStringLiteral("2024")})},
        {"accent", wordsPlan({QStringLiteral("lease"), QStringLiteral("r\u00e9sum\u00e9")})},
        {"prefix star", wordsPlan({QStringLiteral("lease"), QStringLiteral("term*")})},
        {"seven words", wordsPlan({QStringLiteral("lease"), QStringLiteral("term"), QStringLiteral("rent"),
                                   QStringLiteral("deed"), QStringLiteral("land"), QStringLiteral("plot"),
                                   QStringLiteral("lots")})},
        {"25 letters", wordsPlan({QStringLiteral("lease"), QString(25, u'a')})},
        {"or", planOf(QueryNode::orOf({QueryNode::term(QStringLiteral("lease")), QueryNode::term(QStringLiteral("term"))}))},
        {"near", planOf(QueryNode::near(QueryNode::term(QStringLiteral("lease")), QueryNode::term(QStringLiteral("term")), 5))},
        {"phrase", planOf(QueryNode::andOf({QueryNode::phrase(QStringLiteral("lease term")), QueryNode::term(QStringLiteral("rent"))}))},
        {"not", planOf(QueryNode::andOf({QueryNode::term(QStringLiteral("lease")), QueryNode::notOf(QueryNode::term(QStringLiteral("term")))}))},
    };
    // Each shape here must give no expression; its name is printed on failure to show which one
    // was accepted.
    for (const auto &[name, plan] : refused)
        EXPECT_EQ(OCRSearch::expression(plan), std::nullopt) << name;

    // These are the bounds of the refusals above: 24 letters is accepted where 25 is not, and six
    // words are accepted where seven are not, even when five of them are single letters.
    EXPECT_TRUE(OCRSearch::expression(wordsPlan({QStringLiteral("lease"), QString(24, u'a')})).has_value());
    EXPECT_TRUE(OCRSearch::expression(wordsPlan({QStringLiteral("lease"), QStringLiteral("a"), QStringLiteral("b"),
                                                 QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")}))
                    .has_value());
}

TEST(OCRSearch, ReadsTheParsedQuery)
{
    // Parsed text must reach the same result: changing case or writing AND leaves the expression
    // unchanged. OR, NEAR, a phrase, NOT, a minus, a prefix star or a lone word each give none.
    const auto lease = OCRSearch::expression(SearchQueryPlan::make(QStringLiteral("lease term")));
    ASSERT_TRUE(lease.has_value());
    EXPECT_EQ(OCRSearch::expression(SearchQueryPlan::make(QStringLiteral("Lease Term"))), lease);
    EXPECT_EQ(OCRSearch::expression(SearchQueryPlan::make(QStringLiteral("lease AND term"))), lease);
    for (const char *query : {"lease OR term", "lease NEAR/5 term", "\"lease term\" rent", "lease NOT term",
                              "lease -term", "lease term*", "settlement"})
        EXPECT_EQ(OCRSearch::expression(SearchQueryPlan::make(QString::fromUtf8(query))), std::nullopt) << query;
}

}
