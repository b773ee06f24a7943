/*
 * Pins down the search grammar with tables of queries and the exact tree description or error each
 * must yield. One parameterized test runs both tables through outcome(), which turns a parsed tree
 * or a SearchQueryParseError into a single comparable string. Further tests check the tokenizer's
 * token list and character positions directly, the set of bare-term separators, the byte and token
 * limits, the one-based error sentence and the advice chosen for each reason, and QueryNode's
 * structural equality and proximity search.
 */
#include "Query/QueryNode.h"
#include "Query/SearchQueryParseError.h"
#include "Query/SearchQueryParser.h"

#include <gtest/gtest.h>

namespace {

// The tree's description, or "error <position>: <reason>".
std::string outcome(const QString &query)
{
    // Only SearchQueryParseError is caught, so any other exception escapes and fails the test
    // instead of showing up as a table mismatch.
    try {
        return SearchQueryParser().parse(query).description().toStdString();
    } catch (const SearchQueryParseError &error) {
        // position() is zero-based; the one-based form appears only in errorDescription, as a
        // later test shows.
        return "error " + std::to_string(error.position()) + ": " + error.reason().toStdString();
    }
}

// One row of either table: the query as UTF-8 and the exact string outcome must return for it.
struct ParseCase {
    const char *query;
    const char *expected;
};

// The rows fix precedence: NEAR binds tighter than NOT, NOT tighter than implicit or explicit AND,
// and AND tighter than OR. Keywords match in any case, NEAR defaults to distance 10, and NEAR/n
// accepts leading zeros. Curly quotes open or close a phrase in any mix, separators and every kind
// of whitespace split terms, and other characters, controls and joiners included, stay inside a
// term.
const ParseCase kGrammar[] = {
    {"contract", "term contract"},
    {"contract*", "term contract*"},
    {"a b", "and(term a, term b)"},
    {"a AND b", "and(term a, term b)"},
    {"a and b", "and(term a, term b)"},
    {"a b c", "and(term a, term b, term c)"},
    {"a Or b", "or(term a, term b)"},
    {"a OR b AND c", "or(term a, and(term b, term c))"},
    {"a OR b c", "or(term a, and(term b, term c))"},
    {"(a OR b) c", "and(or(term a, term b), term c)"},
    {"NOT a NEAR b", "not(near(term a, term b, 10))"},
    {"a b NEAR c", "and(term a, near(term b, term c, 10))"},
    {"NOT NOT a", "not(not(term a))"},
    {"a nOt b", "and(term a, not(term b))"},
    {"\"near\"", "phrase \"near\""},
    {"a NEAR b", "near(term a, term b, 10)"},
    {"a near/0 b", "near(term a, term b, 0)"},
    {"a NEAR (b)", "near(term a, term b, 10)"},
    {"a NEAR/1000 \"b c\"", "near(term a, phrase \"b c\", 1000)"},
    {"a NEAR/007 b", "near(term a, term b, 7)"},
    {"\u201Cbreach of contract\"", "phrase \"breach of contract\""},
    {"\"breach\u201D", "phrase \"breach\""},
    {"\u201C\u201D", "phrase \"\""},
    {"abc\"def", "term abc\"def"},
    {"a, b; c!", "and(term a, term b, term c)"},
    {"[a]", "term a"},
    {"e-mail c++ $100", "and(term e-mail, term c++, term $100)"},
    {"a\tb\r\nc\u00A0d\u2029e", "and(term a, term b, term c, term d, term e)"},
    {"\u05E9\u05DC\u05D5\u05DD NEAR/3 \u05E2\u05D5\u05DC\u05DD",
     "near(term \u05E9\u05DC\u05D5\u05DD, term \u05E2\u05D5\u05DC\u05DD, 3)"},
    {"\u200Fabc", "term \u200Fabc"},
    {"a\u0001b", "term a\u0001b"},
    {"\U0001F44D\U0001F3FD NEAR \U0001F468\u200D\U0001F469\u200D\U0001F467",
     "near(term \U0001F44D\U0001F3FD, term \U0001F468\u200D\U0001F469\u200D\U0001F467, 10)"},
};

// An error reports the zero-based position of the offending token, of an unfinished trailing
// operator, or of the opening quote or outermost unclosed parenthesis. NEAR/n takes only ASCII
// digits from 0 to 1000, so an Arabic-Indic digit or a number too big for any integer gets the
// range message rather than overflowing.
const ParseCase kErrors[] = {
    {"", "error 0: enter a search term"},
    {" \t ,,, ", "error 0: enter a search term"},
    {"near", "error 0: unexpected token 'near'"},
    {"a NEAR/1001 b", "error 2: Use NEAR/0 through NEAR/1000"},
    {"a NEAR/ b", "error 2: unexpected end of query"},
    {"a NEAR/x b", "error 2: Use NEAR/0 through NEAR/1000"},
    {"a NEAR/-1 b", "error 2: Use NEAR/0 through NEAR/1000"},
    {"a NEAR/\u0663 b", "error 2: Use NEAR/0 through NEAR/1000"},
    {"a NEAR/99999999999999999999999 b", "error 2: Use NEAR/0 through NEAR/1000"},
    {"(a b) NEAR c", "error 6: NEAR joins two words or quoted phrases; combine proximity searches with AND"},
    {"a NEAR (b c)", "error 2: NEAR joins two words or quoted phrases; combine proximity searches with AND"},
    {"a NEAR b NEAR c", "error 9: unexpected token 'NEAR'"},
    {"a NEAR", "error 2: unexpected end of query"},
    {"\"breach of contract", "error 0: unterminated quoted phrase"},
    {"a \u201Cb", "error 2: unterminated quoted phrase"},
    {"contract)", "error 8: unexpected token ')'"},
    {"(contract", "error 0: missing closing parenthesis"},
    {"((a) b", "error 0: missing closing parenthesis"},
    {"()", "error 1: unexpected token ')'"},
    {"a AND", "error 2: unexpected end of query"},
    {"a OR", "error 2: unexpected end of query"},
    {"a AND OR b", "error 6: unexpected token 'OR'"},
    {"OR a", "error 0: unexpected token 'OR'"},
    {"NOT", "error 0: unexpected end of query"},
    {"(", "error 0: unexpected end of query"},
    // Positions count user-perceived characters: "é" is one whether precomposed or
    // written with a combining accent, and a skin-toned emoji or a family is one too.
    {"\u00E9 a)", "error 3: unexpected token ')'"},
    {"e\u0301 a)", "error 3: unexpected token ')'"},
    {"\U0001F44D\U0001F3FD a)", "error 3: unexpected token ')'"},
    {"\U0001F468\u200D\U0001F469\u200D\U0001F467 )", "error 2: unexpected token ')'"},
    {"\u05E9\u05DC\u05D5\u05DD )", "error 5: unexpected token ')'"},
    // A Myanmar letter does not split the emoji after it, and a spacing mark belongs to
    // the quotation mark before it wherever the mark stands.
    {"\u1011 \U0001F640 )", "error 4: unexpected token ')'"},
    {"\"\u17C0 a)", "error 3: unexpected token ')'"},
    {"x \"\u17C0 a)", "error 5: unexpected token ')'"},
};

// Prints only the query, so a failing parameterized case is named by its text instead of by raw
// bytes.
void PrintTo(const ParseCase &parseCase, std::ostream *out)
{
    *out << parseCase.query;
}

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, GivesTheDesignedTreeOrError)
{
    EXPECT_EQ(outcome(QString::fromUtf8(GetParam().query)), GetParam().expected) << GetParam().query;
}

// Both tables feed the same test, so grammar rows and error rows differ only in the expected
// string.
INSTANTIATE_TEST_SUITE_P(Grammar, ParseTable, ::testing::ValuesIn(kGrammar));
INSTANTIATE_TEST_SUITE_P(Errors, ParseTable, ::testing::ValuesIn(kErrors));

TEST(SearchQueryParser, TokensKeepLexemesAsTypedAndCountPositionsInCharacters)
{
    using P = SearchQueryParser;
    // This input checks that lexemes keep their typed case and inner spacing and that a phrase
    // drops its quotes. Positions are zero-based character counts: "é" sits at 0, "near/5" at 2
    // after one space, and the curly-quoted phrase at 9, where its opening quote stands. "("
    // follows at 16.
    const QList<P::Token> tokens = P::Tokenizer(QString::fromUtf8("\u00E9 near/5 \u201Cb  c\" (x) Not")).tokenize();
    // Each token is a kind, its lexeme and its position; NearKind carries the parsed distance.
    const QList<P::Token> expected = {
        {P::TermKind{}, QString::fromUtf8("\u00E9"), 0},
        {P::NearKind{5}, QStringLiteral("near/5"), 2},
        {P::PhraseKind{}, QStringLiteral("b  c"), 9},
        {P::LeftParenKind{}, QStringLiteral("("), 16},
        {P::TermKind{}, QStringLiteral("x"), 17},
        {P::RightParenKind{}, QStringLiteral(")"), 18},
        {P::NotKind{}, QStringLiteral("Not"), 20},
    };
    EXPECT_EQ(tokens, expected);
}

TEST(SearchQueryParser, SeparatorsAreTheNineCharacters)
{
    // Separators are tested as whole strings. A run such as ",," still counts, but a separator
    // carrying a combining accent does not, and neither do the empty string or '.', '-', '(' and
    // '"'.
    for (const char *separator : {",", ":", ";", "!", "?", "[", "]", "{", "}", ",,"})
        EXPECT_TRUE(SearchQueryParser::Tokenizer::isBareTermSeparator(QString::fromUtf8(separator))) << separator;
    for (const char *other : {"a", ".", "-", "(", "\"", ",\u0301", ""})
        EXPECT_FALSE(SearchQueryParser::Tokenizer::isBareTermSeparator(QString::fromUtf8(other))) << other;
}

TEST(SearchQueryParser, LimitsAreSixteenKilobytesAndTwoHundredTokens)
{
    // In every case below, the byte limit and the token limit report this same reason at position
    // 0.
    const std::string tooLong = "error 0: Search is too long; use at most 100 terms";
    // Two quotes around 16382 ASCII letters make exactly 16384 bytes, the longest query accepted;
    // one more space goes over.
    const QString phraseOfLimit = QLatin1Char('"') + QString(16382, QLatin1Char('x')) + QLatin1Char('"');
    EXPECT_EQ(outcome(phraseOfLimit), "phrase \"" + std::string(16382, 'x') + "\"");
    EXPECT_EQ(outcome(phraseOfLimit + QLatin1Char(' ')), tooLong);
    // Bytes, not characters: 8,192 two-byte letters fill the limit.
    const QString accents(8192, QChar(u'\u00E9'));
    EXPECT_EQ(outcome(accents), "term " + accents.toStdString());
    EXPECT_EQ(outcome(accents + QLatin1Char('a')), tooLong);
    // An unterminated phrase too long to tokenize reports its length, not the quote.
    EXPECT_EQ(outcome(QLatin1Char('"') + QString(16384, QLatin1Char('x'))), tooLong);

    // 200 bare terms make 200 tokens, the most allowed. A 201st token, even a stray ')', hits the
    // limit before the parser can report anything about it.
    QString twoHundred = QStringLiteral("a");
    for (int i = 1; i < 200; ++i)
        twoHundred += QStringLiteral(" a");
    // parse is called directly to check that the root is one And holding all 200 children, not a
    // nested chain.
    const QueryNode wide = SearchQueryParser().parse(twoHundred);
    ASSERT_NE(wide.as<QueryNode::And>(), nullptr);
    EXPECT_EQ(wide.as<QueryNode::And>()->children.size(), 200u);
    EXPECT_EQ(outcome(twoHundred + QStringLiteral(" a")), tooLong);
    EXPECT_EQ(outcome(twoHundred + QStringLiteral(")")), tooLong);

    // Nesting is bounded by the token limit alone.
    const QString nested = QString(99, QLatin1Char('(')) + QLatin1Char('a') + QString(99, QLatin1Char(')'));
    // 99 pairs of parentheses around one term make 199 tokens, within the limit. The redundant
    // parentheses leave no node in the tree.
    EXPECT_EQ(outcome(nested), "term a");
    QString negations;
    // 199 NOTs and the term make exactly 200 tokens, so a negation chain this deep must still
    // parse.
    for (int i = 0; i < 199; ++i)
        negations += QStringLiteral("NOT ");
    EXPECT_TRUE(SearchQueryParser().parse(negations + QLatin1Char('a')).as<QueryNode::Not>());
}

TEST(SearchQueryParser, ErrorSentencesAreOneBasedAndSortedForDisplay)
{
    try {
        SearchQueryParser().parse(QString::fromUtf8("\u00E9 a)"));
        FAIL() << "no error";
    } catch (const SearchQueryParseError &error) {
        // The sentence counts from 1, so ')' at zero-based position 3 becomes character 4.
        // message() returns the same sentence.
        EXPECT_EQ(error.errorDescription(), QStringLiteral("Syntax error at character 4: unexpected token ')'"));
        EXPECT_EQ(error.message(), error.errorDescription());
    }
    // Reasons that come from a query cut off part way map to the keep-typing advice, and the other
    // reasons to the syntax hint. Every error here is built at position 0.
    const QString keepTyping = QStringLiteral("Keep typing — that search isn't finished yet.");
    const QString checkSyntax = QStringLiteral("Check the search syntax (quotes, parentheses, AND/OR/NOT, NEAR/15).");
    for (const char *reason : {"unexpected end of query", "missing closing parenthesis",
                               "unterminated quoted phrase", "enter a search term"})
        EXPECT_EQ(SearchQueryParseError(0, QString::fromUtf8(reason)).userFacingMessage(), keepTyping);
    for (const char *reason : {"Use NEAR/0 through NEAR/1000", "unexpected token ')'",
                               "Search is too long; use at most 100 terms"})
        EXPECT_EQ(SearchQueryParseError(0, QString::fromUtf8(reason)).userFacingMessage(), checkSyntax);
}

TEST(QueryNode, EqualityIsStructuralAndProximityIsFoundAnywhere)
{
    const QueryNode a = QueryNode::term(QStringLiteral("a"));
    const QueryNode b = QueryNode::term(QStringLiteral("b"));
    // Equality compares kind, children in order and the NEAR distance. Reordered And children or a
    // different distance give unequal nodes, and a term never equals a phrase with the same text.
    EXPECT_EQ(QueryNode::near(a, b, 3), QueryNode::near(a, b, 3));
    EXPECT_NE(QueryNode::near(a, b, 3), QueryNode::near(a, b, 4));
    EXPECT_NE(QueryNode::andOf({a, b}), QueryNode::andOf({b, a}));
    EXPECT_NE(QueryNode::andOf({a, b}), QueryNode::orOf({a, b}));
    EXPECT_NE(QueryNode::term(QStringLiteral("a")), QueryNode::phrase(QStringLiteral("a")));

    // containsProximity searches the whole tree, looking through Not nodes and nested And and Or
    // nodes.
    EXPECT_FALSE(QueryNode::andOf({a, QueryNode::notOf(b)}).containsProximity());
    EXPECT_TRUE(QueryNode::orOf({a, QueryNode::notOf(QueryNode::andOf({b, QueryNode::near(a, b, 1)}))})
                    .containsProximity());
}

}
