/*
 * Tests the short-name suggestion. context takes a query plan and returns the one three-letter
 * term of a plain conjunction, with the other terms as anchors. replacement looks through file
 * names for a single word to propose for such a term. Plans are either built from query nodes or
 * parsed from text, and replacement is fed its term and file names directly; any query or name set
 * that is not clearly one case yields std::nullopt.
 */
#include "Query/SearchQueryPlan.h"
#include "Query/ShortNameSuggestion.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Builds a term node from a UTF-16 literal, so non-ASCII spellings can be written with escapes.
QueryNode term(const char16_t *text)
{
    return QueryNode::term(QString::fromUtf16(text));
}

// Wraps a root node in a plan whose other parts are empty or absent, so only the tree shapes the
// context.
SearchQueryPlan planOf(QueryNode root)
{
    return SearchQueryPlan{std::move(root), {}, {}, std::nullopt};
}

TEST(ShortNameSuggestionContext, TakesTheOneThreeLetterWordOfAPlainConjunction)
{
    const auto context = ShortNameSuggestion::context(planOf(QueryNode::andOf({term(u"abc"), term(u"contract")})));
    ASSERT_TRUE(context.has_value());
    EXPECT_EQ(context->term, QStringLiteral("abc"));
    EXPECT_EQ(context->anchors, QStringList{QStringLiteral("contract")});

    // Nested conjunctions are flattened. The term with a combining diaeresis still counts as three
    // characters, and the anchors keep their typed spelling in query order.
    const auto nested = ShortNameSuggestion::context(
        planOf(QueryNode::andOf({term(u"Lease"), QueryNode::andOf({term(u"Zoe\u0308"), term(u"Ren\u00e9e")})})));
    ASSERT_TRUE(nested.has_value());
    EXPECT_EQ(nested->term, QStringLiteral("Zoe\u0308"));
    EXPECT_EQ(nested->anchors, (QStringList{QStringLiteral("Lease"), QStringLiteral("Ren\u00e9e")}));
}

TEST(ShortNameSuggestionContext, RefusesEveryOtherQuery)
{
    // Thirty-two characters is the longest anchor accepted and thirty-three is refused.
    const QString longest = QString(32, u'a');
    const QString tooLong = QString(33, u'a');
    // Refused queries: a lone term, two three-letter words or none, a two-letter word, an anchor
    // of digits or with a wildcard, five terms, and any OR, phrase, NOT or NEAR node.
    const std::vector<QueryNode> refused = {
        term(u"abc"),
        QueryNode::andOf({term(u"abc"), term(u"xyz"), term(u"contract")}),
        QueryNode::andOf({term(u"ab"), term(u"contract")}),
        QueryNode::andOf({term(u"abc"), term(u"2024")}),
        QueryNode::andOf({term(u"abc"), term(u"contract*")}),
        QueryNode::andOf({term(u"lease"), term(u"contract")}),
        QueryNode::andOf({term(u"abc"), QueryNode::term(tooLong)}),
        QueryNode::andOf({term(u"abc"), term(u"lease"), term(u"term"), term(u"rent"), term(u"deed")}),
        QueryNode::orOf({term(u"abc"), term(u"contract")}),
        QueryNode::andOf({term(u"abc"), QueryNode::phrase(QStringLiteral("contract"))}),
        QueryNode::andOf({term(u"abc"), QueryNode::notOf(term(u"contract"))}),
        QueryNode::near(term(u"abc"), term(u"contract"), 5),
    };
    for (const QueryNode &root : refused)
        EXPECT_EQ(ShortNameSuggestion::context(planOf(root)), std::nullopt) << root.description().toStdString();

    EXPECT_TRUE(ShortNameSuggestion::context(planOf(QueryNode::andOf({term(u"abc"), QueryNode::term(longest)}))));
}

TEST(ShortNameSuggestionContext, ReadsTheParsedQuery)
{
    const auto context = ShortNameSuggestion::context(SearchQueryPlan::make(QStringLiteral("abc contract")));
    ASSERT_TRUE(context.has_value());
    EXPECT_EQ(context->term, QStringLiteral("abc"));
    EXPECT_EQ(context->anchors, QStringList{QStringLiteral("contract")});
    // The same refused shapes typed as query text give no context either.
    for (const char *query : {"abc xyz contract", "abc OR contract", "ab contract", "abc 2024", "\"abc\" contract",
                              "abc NOT contract", "abc NEAR/3 contract"})
        EXPECT_EQ(ShortNameSuggestion::context(SearchQueryPlan::make(QString::fromUtf8(query))), std::nullopt) << query;
}

// expected holds the proposed word as spelled in the file name, or nullopt when nothing is
// proposed.
struct ReplacementCase {
    const char *name;
    const char16_t *term;
    QStringList fileNames;
    std::optional<QString> expected;
};

class ShortNameReplacementCases : public ::testing::TestWithParam<ReplacementCase> {};

TEST_P(ShortNameReplacementCases, ProposesTheOneNearbyWord)
{
    const ReplacementCase &c = GetParam();
    EXPECT_EQ(ShortNameSuggestion::replacement(QString::fromUtf16(c.term), c.fileNames), c.expected);
}

// A proposal is a word of a file name, split at spaces and digits and without the extension, one
// edit from the term once case and diacritics are folded. It keeps the name's spelling, the first
// seen among equal folded forms. Nothing is proposed when two different words qualify, when the
// term begins a word of the names, for stop words such as Doc and Rev, for Smith or Jane, or
// without names.
INSTANTIATE_TEST_SUITE_P(
    FileNames, ShortNameReplacementCases,
    ::testing::Values(
        ReplacementCase{"InitialsFromName", u"jhn", {QStringLiteral("John Smith 2024.pdf")}, QStringLiteral("John")},
        ReplacementCase{"TypedInCapitals", u"JHN", {QStringLiteral("john smith.pdf")}, QStringLiteral("john")},
        ReplacementCase{"DigitsSeparateWords", u"jhn", {QStringLiteral("Jhon2024.docx")}, QStringLiteral("Jhon")},
        ReplacementCase{"TwoLetterWord", u"joe", {QStringLiteral("Memo to Jo.pdf")}, QStringLiteral("Jo")},
        ReplacementCase{"FoldsDiacritics", u"jse", {QStringLiteral("Jos\u00e9 Ortiz.pdf")}, QStringLiteral("Jos\u00e9")},
        ReplacementCase{"FirstSpellingOfAFoldedForm", u"jhn",
                        {QStringLiteral("JOHN lease.pdf"), QStringLiteral("John memo.pdf")}, QStringLiteral("JOHN")},
        ReplacementCase{"AmbiguousForms", u"jhn", {QStringLiteral("Jon Smith.pdf"), QStringLiteral("John Doe.pdf")},
                        std::nullopt},
        ReplacementCase{"TermBeginsARealWord", u"jhn",
                        {QStringLiteral("John Smith.pdf"), QStringLiteral("Jhnson memo.pdf")}, std::nullopt},
        ReplacementCase{"TermBeginsAFoldedWord", u"jos", {QStringLiteral("JOS\u00c9 memo.pdf")}, std::nullopt},
        ReplacementCase{"StopWordsNeverProposed", u"dac", {QStringLiteral("Doc Rev 3.pdf")}, std::nullopt},
        ReplacementCase{"StopWordRev", u"rew", {QStringLiteral("Lease REV.pdf")}, std::nullopt},
        ReplacementCase{"ExtensionIsNoWord", u"txy", {QStringLiteral("Notes.txt")}, std::nullopt},
        ReplacementCase{"LongWordsSkipped", u"smt", {QStringLiteral("Smith.pdf")}, std::nullopt},
        ReplacementCase{"DistanceTwoSkipped", u"jhn", {QStringLiteral("Jane.pdf")}, std::nullopt},
        ReplacementCase{"NoFileNames", u"jhn", {}, std::nullopt}),
    [](const ::testing::TestParamInfo<ReplacementCase> &info) { return std::string(info.param.name); });

}
