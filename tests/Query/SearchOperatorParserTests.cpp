/*
 * Tests SearchOperatorParser, which moves from:, to: and in: operators out of search text into
 * filter term lists and returns the rest as the query; it also tests the parser's bare-token
 * replacement helper. A parameterised table covers how operators are recognised, quoted and ended.
 * Further tests cover when the filters make a search mail-only, the size cutoff shared with
 * SearchQueryParser, and the no-copy path for oversized input.
 */
#include "Query/SearchOperatorParser.h"
#include "Query/SearchQueryParser.h"

#include <gtest/gtest.h>

namespace {

struct OperatorCase {
    const char *text;
    const char *query;
    QStringList pathTerms;
    QStringList fromTerms;
    QStringList toTerms;
};

// Names each parameterised case by its input text in test output.
void PrintTo(const OperatorCase &operatorCase, std::ostream *out)
{
    *out << operatorCase.text;
}

class OperatorTable : public ::testing::TestWithParam<OperatorCase> {};

TEST_P(OperatorTable, SplitsOperatorsFromTheQuery)
{
    const SearchOperatorParser::ParseResult result = SearchOperatorParser::parse(QString::fromUtf8(GetParam().text));
    EXPECT_EQ(result.query, QString::fromUtf8(GetParam().query));
    EXPECT_EQ(result.filters.pathTerms, GetParam().pathTerms);
    EXPECT_EQ(result.filters.fromTerms, GetParam().fromTerms);
    EXPECT_EQ(result.filters.toTerms, GetParam().toTerms);
}

// Operator names fold case but must start a token, so xfrom:, tó: and i with a combining accent
// stay in the query. Quoted text, straight or typographic, is never scanned. A value may be
// quoted, even with mismatched closing marks, and an unclosed quote runs to the end with its
// spaces trimmed. An operator with nothing after the colon is dropped, a value stops at a
// parenthesis, and runs of whitespace collapse to single spaces.
INSTANTIATE_TEST_SUITE_P(
    Queries, OperatorTable,
    ::testing::Values(
        OperatorCase{"from:smith contract", "contract", {}, {QStringLiteral("smith")}, {}},
        OperatorCase{"contract FROM:Smith", "contract", {}, {QStringLiteral("Smith")}, {}},
        OperatorCase{"in:\u201CClient Files\u201D lease", "lease", {QStringLiteral("Client Files")}, {}, {}},
        OperatorCase{"in:\"Client Files\u201D lease To:x@y.com", "lease", {QStringLiteral("Client Files")}, {},
                     {QStringLiteral("x@y.com")}},
        OperatorCase{"from:smith from:jones", "", {}, {QStringLiteral("smith"), QStringLiteral("jones")}, {}},
        OperatorCase{"from: smith", "smith", {}, {}, {}},
        OperatorCase{"lease in:\"  Client Files", "lease", {QStringLiteral("Client Files")}, {}, {}},
        OperatorCase{"xfrom:smith", "xfrom:smith", {}, {}, {}},
        OperatorCase{"e-mail to:x", "e-mail", {}, {}, {QStringLiteral("x")}},
        OperatorCase{"\u201Cfrom:smith\u201D", "\u201Cfrom:smith\u201D", {}, {}, {}},
        OperatorCase{"\"a from:b\" in:c", "\"a from:b\"", {QStringLiteral("c")}, {}, {}},
        OperatorCase{"(from:smith OR x)", "( OR x)", {}, {QStringLiteral("smith")}, {}},
        OperatorCase{"in:docs(2024)", "(2024)", {QStringLiteral("docs")}, {}, {}},
        OperatorCase{" a  \t b\n", "a b", {}, {}, {}},
        OperatorCase{"\u00E9 in:\u00E9t\u00E9 t\u00F3:x", "\u00E9 t\u00F3:x", {QStringLiteral("\u00E9t\u00E9")}, {}, {}},
        OperatorCase{"i\u0301n:x", "i\u0301n:x", {}, {}, {}},
        OperatorCase{"", "", {}, {}, {}}));

TEST(SearchOperatorParser, FromAndToMakeAMailOnlySearch)
{
    EXPECT_FALSE(SearchOperatorParser::parse(QStringLiteral("in:docs lease")).filters.isMailOnly());
    EXPECT_TRUE(SearchOperatorParser::parse(QStringLiteral("lease from:smith")).filters.isMailOnly());
    EXPECT_TRUE(SearchOperatorParser::parse(QStringLiteral("TO:jones")).filters.isMailOnly());
    // Quoted to:jones is plain text, and from: with no value adds no term, so neither makes the
    // search mail-only.
    EXPECT_FALSE(SearchOperatorParser::parse(QStringLiteral("\"to:jones\" from:")).filters.isMailOnly());
    // Text with no operators yields filters equal to the empty value.
    EXPECT_EQ(SearchOperatorParser::parse(QStringLiteral("lease")).filters, SearchOperatorFilters::empty());
}

TEST(SearchOperatorParser, TheQueryParsersLengthLimitAppliesBeforeAnyOperatorIsTaken)
{
    constexpr qsizetype limit = SearchQueryParser::maximumUtf8Bytes;
    const QString prefix = QStringLiteral("in:docs ");
    // The prefix is ASCII, so its characters and UTF-8 bytes agree and atLimit is exactly the
    // limit in bytes.
    const qsizetype fill = limit - prefix.size();

    // At the limit, counted in UTF-8 bytes, the text is parsed as ever.
    const QString atLimit = prefix + QString(fill, QLatin1Char('x'));
    EXPECT_EQ(SearchOperatorParser::parse(atLimit).query, QString(fill, QLatin1Char('x')));
    EXPECT_EQ(SearchOperatorParser::parse(atLimit).filters.pathTerms, QStringList {QStringLiteral("docs")});

    // One byte more, or two-byte letters past it in fewer characters, and the text stays whole.
    const QString overLimit[] = {
        atLimit + QLatin1Char('x'),
        prefix + QString(fill / 2 + 1, QChar(u'\u00E9')),
    };
    // Each é is two bytes, so fill / 2 + 1 of them make at least fill + 1 bytes in fewer than fill
    // characters. Both texts pass the limit and come back unparsed, with in:docs left in the
    // query.
    for (const QString &text : overLimit) {
        const SearchOperatorParser::ParseResult result = SearchOperatorParser::parse(text);
        EXPECT_EQ(result.query, text);
        EXPECT_EQ(result.filters, SearchOperatorFilters::empty());
        EXPECT_TRUE(SearchQueryParser::exceedsLengthLimit(result.query));
    }
}

TEST(SearchOperatorParser, TenMebibytesOfPastedTextComeBackUncopied)
{
    const QString clause = QStringLiteral("from:smith \u201Clease\u201D in:docs ");
    // Enough copies of the clause to pass ten mebibytes by at most one clause.
    const QString pasted = clause.repeated(10 * 1024 * 1024 / clause.toUtf8().size() + 1);
    ASSERT_GT(pasted.toUtf8().size(), 10 * 1024 * 1024);

    const SearchOperatorParser::ParseResult result = SearchOperatorParser::parse(pasted);

    // Operators are not taken from over-long text, even though every clause holds two.
    EXPECT_EQ(result.filters, SearchOperatorFilters::empty());
    // The same characters, not a copy of them: nothing was walked or built.
    EXPECT_EQ(result.query.constData(), pasted.constData());
}

TEST(SearchOperatorParser, ReplacesBareWordsOnly)
{
    using SearchOperatorParser::replacingBareToken;
    // Replacement folds case, so Contarct is replaced, but quoted text and operator values are
    // skipped.
    EXPECT_EQ(replacingBareToken(QStringLiteral("contarct"), QStringLiteral("contract"),
                                 QStringLiteral("Contarct NOT \u201Ccontarct\u201D from:contarct")),
              QStringLiteral("contract NOT \u201Ccontarct\u201D from:contarct"));
    // Only whole tokens are replaced, so a longer word containing the old one is kept.
    EXPECT_EQ(replacingBareToken(QStringLiteral("contarct"), QStringLiteral("contract"), QStringLiteral("contarcts")),
              QStringLiteral("contarcts"));
    // A hyphen and parentheses end a token, so both occurrences of mail are replaced.
    EXPECT_EQ(replacingBareToken(QStringLiteral("mail"), QStringLiteral("male"), QStringLiteral("e-mail (mail)")),
              QStringLiteral("e-male (male)"));
    // xin: is not an operator, so its value is a bare token and is replaced, while the quoted in:
    // value is not; the surrounding spaces are kept.
    EXPECT_EQ(replacingBareToken(QStringLiteral("smith"), QStringLiteral("smyth"),
                                 QStringLiteral(" smith in:\"smith files\" xin:smith ")),
              QStringLiteral(" smyth in:\"smith files\" xin:smyth "));
}

}
