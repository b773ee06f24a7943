/*
 * Tests SearchQueryCompiler, which turns the tree from SearchQueryParser into one SQL set query
 * over the document or mail full-text tables, passing every piece of user text as a binding. Each
 * term becomes a leaf SELECT whose placeholders are bound in SQL order. Leaves combine with
 * INTERSECT, UNION, and EXCEPT against the set of all indexed rows, and deep trees switch to
 * common table expressions. The static helpers for noise words, trailing stars, prefix matching
 * and quoting are checked last.
 */
#include "Query/QueryNode.h"
#include "Query/SearchQueryCompiler.h"
#include "Query/SearchQueryParser.h"

#include <gtest/gtest.h>

namespace {

using SQLSetQuery = SearchQueryPlan::SQLSetQuery;

// Keeps only rows whose document is marked indexed.
const QString kDocumentCheck = QStringLiteral(
    "EXISTS (SELECT 1 FROM documents AS matched WHERE matched.id = document_content_fts.rowid"
    " AND matched.extraction_status = 'indexed')");
// Takes one MATCH binding.
const QString kWordLeaf =
    QStringLiteral("SELECT rowid AS id FROM document_content_fts WHERE document_content_fts MATCH ? AND ")
    + kDocumentCheck;
// Takes three bindings: the FTS5 phrase, then the plain phrase twice, for the file_name and
// content checks.
const QString kPhraseLeaf = QStringLiteral(
    "SELECT rowid AS id FROM document_content_fts WHERE document_content_fts MATCH ? AND"
    " (veltora_contains_folded(file_name, ?) OR veltora_contains_folded(content, ?)) AND ")
    + kDocumentCheck;
// Takes four bindings: the NEAR expression, the left and right literals, and the distance.
const QString kNearLeaf = QStringLiteral(
    "SELECT rowid AS id FROM document_content_fts WHERE document_content_fts MATCH ? AND"
    " veltora_near_exact(document_content_fts, ?, ?, ?) AND ") + kDocumentCheck;
// Negation subtracts from this set.
const QString kUniverse = QStringLiteral("SELECT id FROM documents WHERE extraction_status = 'indexed'");

// Each operand of a set operator is wrapped as a subquery.
QString wrapped(const QString &sql)
{
    return QStringLiteral("SELECT id FROM (") + sql + QLatin1Char(')');
}

SQLSetQuery compiled(const char *query, bool searchesMail = false)
{
    // A fresh parser and compiler per query, targeting documents unless searchesMail is set.
    return SearchQueryCompiler(searchesMail).compile(SearchQueryParser().parse(QString::fromUtf8(query)));
}

struct CompileCase {
    const char *query;
    QString sql;
    QStringList bindings;
};

void PrintTo(const CompileCase &compileCase, std::ostream *out)
{
    *out << compileCase.query;
}

class CompileTable : public ::testing::TestWithParam<CompileCase> {};

TEST_P(CompileTable, EmitsTheDesignedSqlAndBindingsInOrder)
{
    // A top-level NOT subtracts straight from kUniverse, while a NOT beside other terms is wrapped
    // and intersected.
    const SQLSetQuery query = compiled(GetParam().query);
    EXPECT_EQ(query.sql, GetParam().sql);
    EXPECT_EQ(query.bindings, GetParam().bindings);
}

// A bare word gains a star and an explicit star is kept, with extra stars collapsing to one. A
// number is quoted without a star unless one was typed. A word with an apostrophe is quoted and
// loses its star. Uppercase AND and NOT are quoted, but oR is not. A quote is doubled, and a lone
// star matches nothing. The noise word the is dropped beside other terms, but kept when the whole
// query is noise, and a NOT of noise is dropped. NEAR without a distance gets 10, and a plain
// word's literal is bound empty.
INSTANTIATE_TEST_SUITE_P(
    Documents, CompileTable,
    ::testing::Values(
        CompileCase{"contract", kWordLeaf, {QStringLiteral("contract*")}},
        CompileCase{"Contract*", kWordLeaf, {QStringLiteral("Contract*")}},
        CompileCase{"2023", kWordLeaf, {QStringLiteral("\"2023\"")}},
        CompileCase{"2023*", kWordLeaf, {QStringLiteral("2023*")}},
        CompileCase{"o'brien*", kWordLeaf, {QStringLiteral("\"o'brien\"")}},
        // FTS5 would read these as its operators: they become quoted prefixes.
        CompileCase{"AND* oR* NOT**", wrapped(kWordLeaf) + QStringLiteral(" INTERSECT ") + wrapped(kWordLeaf)
                                          + QStringLiteral(" INTERSECT ") + wrapped(kWordLeaf),
                    {QStringLiteral("\"AND\"*"), QStringLiteral("oR*"), QStringLiteral("\"NOT\"*")}},
        CompileCase{"a\"b", kWordLeaf, {QStringLiteral("\"a\"\"b\"")}},
        CompileCase{"*", QStringLiteral("SELECT id FROM documents WHERE 0"), {}},
        CompileCase{"**", QStringLiteral("SELECT id FROM documents WHERE 0"), {}},
        CompileCase{"the contract", wrapped(kWordLeaf), {QStringLiteral("contract*")}},
        CompileCase{"the OR a", wrapped(kWordLeaf) + QStringLiteral(" UNION ") + wrapped(kWordLeaf),
                    {QStringLiteral("the*"), QStringLiteral("a*")}},
        CompileCase{"the", kWordLeaf, {QStringLiteral("the*")}},
        CompileCase{"contract NOT the", wrapped(kWordLeaf), {QStringLiteral("contract*")}},
        CompileCase{"contract NOT \"the\"",
                    wrapped(kWordLeaf) + QStringLiteral(" INTERSECT ")
                        + wrapped(kUniverse + QStringLiteral(" EXCEPT SELECT id FROM documents WHERE id IN (")
                                  + kPhraseLeaf + QLatin1Char(')')),
                    {QStringLiteral("contract*"), QStringLiteral("\"the\""), QStringLiteral("the"),
                     QStringLiteral("the")}},
        CompileCase{"NOT contract",
                    kUniverse + QStringLiteral(" EXCEPT SELECT id FROM documents WHERE id IN (") + kWordLeaf
                        + QLatin1Char(')'),
                    {QStringLiteral("contract*")}},
        // The worked example, with typographic quotation marks.
        CompileCase{"contract NOT \u201Cfinal notice\u201D",
                    wrapped(kWordLeaf) + QStringLiteral(" INTERSECT ")
                        + wrapped(kUniverse + QStringLiteral(" EXCEPT SELECT id FROM documents WHERE id IN (")
                                  + kPhraseLeaf + QLatin1Char(')')),
                    {QStringLiteral("contract*"), QStringLiteral("\"final notice\""),
                     QStringLiteral("final notice"), QStringLiteral("final notice")}},
        // The phrase is compared as text, not as a pattern: nothing in it is escaped.
        CompileCase{"\"50% of a_b\\c\"", kPhraseLeaf,
                    {QStringLiteral("\"50% of a_b\\c\""), QStringLiteral("50% of a_b\\c"),
                     QStringLiteral("50% of a_b\\c")}},
        CompileCase{"\" final\t\n notice  \"", kPhraseLeaf,
                    {QStringLiteral("\"final notice\""), QStringLiteral("final notice"),
                     QStringLiteral("final notice")}},
        // The phrase travels as typed; the check folds it as it folds the stored text.
        CompileCase{"\"O\u2019Brien \u00C9COLE\"", kPhraseLeaf,
                    {QString::fromUtf8("\"O\u2019Brien \u00C9COLE\""), QString::fromUtf8("O\u2019Brien \u00C9COLE"),
                     QString::fromUtf8("O\u2019Brien \u00C9COLE")}},
        CompileCase{"a NEAR/5 b", kNearLeaf,
                    {QStringLiteral("NEAR(\"a\"* \"b\"*, 5)"), QString(), QString(), QStringLiteral("5")}},
        CompileCase{"\"exhibit  a\" NEAR/3 invoice 2023 NEAR \"c++\"",
                    wrapped(kNearLeaf) + QStringLiteral(" INTERSECT ") + wrapped(kNearLeaf),
                    {QStringLiteral("NEAR(\"exhibit a\" \"invoice\"*, 3)"), QStringLiteral("exhibit a"), QString(),
                     QStringLiteral("3"), QStringLiteral("NEAR(\"2023\" \"c++\", 10)"), QString(),
                     QStringLiteral("c++"), QStringLiteral("10")}}));

TEST(SearchQueryCompiler, MailTargetsTheMailTables)
{
    // Mail rows need no status check.
    const QString check = QStringLiteral(
        "EXISTS (SELECT 1 FROM mail_messages AS matched WHERE matched.id = mail_content_fts.rowid)");
    // Four folded columns, so a mail phrase leaf takes five bindings.
    const QString phraseLeaf = QStringLiteral(
        "SELECT rowid AS id FROM mail_content_fts WHERE mail_content_fts MATCH ? AND"
        " (veltora_contains_folded(subject, ?) OR veltora_contains_folded(sender, ?)"
        " OR veltora_contains_folded(recipients, ?) OR veltora_contains_folded(body, ?)) AND ") + check;
    // A top-level NOT subtracts from all mail_messages.
    const SQLSetQuery query = compiled("NOT \"final notice\"", true);
    EXPECT_EQ(query.sql, QStringLiteral("SELECT id FROM mail_messages EXCEPT SELECT id FROM mail_messages WHERE id IN (")
                             + phraseLeaf + QLatin1Char(')'));
    EXPECT_EQ(query.bindings, QStringList({QStringLiteral("\"final notice\""), QStringLiteral("final notice"),
                                           QStringLiteral("final notice"), QStringLiteral("final notice"),
                                           QStringLiteral("final notice")}));
    EXPECT_EQ(compiled("*", true).sql, QStringLiteral("SELECT id FROM mail_messages WHERE 0"));
    // NEAR keeps the same leaf shape on the mail table.
    EXPECT_EQ(compiled("a NEAR b", true).sql,
              QStringLiteral("SELECT rowid AS id FROM mail_content_fts WHERE mail_content_fts MATCH ? AND"
                             " veltora_near_exact(mail_content_fts, ?, ?, ?) AND ") + check);
}

TEST(SearchQueryCompiler, TreesNestedBeyondSixLevelsAreWrittenFlat)
{
    // Six nested NOTs keep the nested form; seven become common table expressions, with
    // the same bindings in the same order.
    const SQLSetQuery six = compiled("NOT NOT NOT NOT NOT NOT contract");
    // Six NOTs nest six EXCEPTs around the word leaf and still begin with the universe select.
    EXPECT_TRUE(six.sql.startsWith(kUniverse));
    const SQLSetQuery seven = compiled("NOT NOT NOT NOT NOT NOT NOT contract");
    QString expected = QStringLiteral("WITH q1(id) AS (") + kWordLeaf + QLatin1Char(')');
    // q1 is the leaf and q2 to q8 each negate the one before, seven levels, with the result read
    // from q8.
    for (int level = 2; level <= 8; ++level) {
        expected += QStringLiteral(", q%1(id) AS (").arg(level) + kUniverse
            + QStringLiteral(" EXCEPT SELECT id FROM q%1)").arg(level - 1);
    }
    EXPECT_EQ(seven.sql, expected + QStringLiteral(" SELECT id FROM q8"));
    EXPECT_EQ(seven.bindings, QStringList({QStringLiteral("contract*")}));

    // The noise word a is dropped, so the bindings begin with b, and the NEAR leaf brings its four
    // bindings last.
    const SQLSetQuery group = compiled("a (b OR (c (d OR (e (f OR (g \"h i\" NEAR/2 j))))))");
    EXPECT_TRUE(group.sql.startsWith(QStringLiteral("WITH q1(id) AS (") + kWordLeaf + QStringLiteral("), q2(id)")));
    EXPECT_TRUE(group.sql.contains(QStringLiteral(", q8(id) AS (SELECT id FROM q6 INTERSECT SELECT id FROM q7), ")));
    // q13 unites b's leaf q1 with the rest, and the last name, q14, is what the statement selects
    // from.
    EXPECT_TRUE(group.sql.endsWith(QStringLiteral(
        ", q13(id) AS (SELECT id FROM q1 UNION SELECT id FROM q12), q14(id) AS (SELECT id FROM q13) SELECT id FROM q14")));
    EXPECT_EQ(group.bindings,
              QStringList({QStringLiteral("b*"), QStringLiteral("c*"), QStringLiteral("d*"), QStringLiteral("e*"),
                           QStringLiteral("f*"), QStringLiteral("g*"), QStringLiteral("NEAR(\"h i\" \"j\"*, 2)"),
                           QStringLiteral("h i"), QString(), QStringLiteral("2")}));
}

TEST(SearchQueryCompiler, UserTextNeverReachesTheSqlText)
{
    // Statement text, comment markers, quotes, wildcards and a bidirectional control, all of which
    // must stay in bindings.
    const char *hostile[] = {
        "x'; DROP TABLE documents --",
        "\"'); DELETE FROM documents; --\"",
        "x' OR '1'='1 NEAR/3 \"' UNION SELECT 1 --\"",
        "NOT \"%\\_'\" OR e\u0301\U0001F600\u202Evil",
    };
    for (const char *query : hostile) {
        for (bool mail : {false, true}) {
            const SQLSetQuery set = compiled(query, mail);
            EXPECT_FALSE(set.sql.contains(QLatin1String("DROP")) || set.sql.contains(QLatin1String("DELETE"))
                         || set.sql.contains(QLatin1String("'1'")) || set.sql.contains(QLatin1String("--")))
                << query;
            // Every placeholder has exactly one binding, so no user text was spliced in where a
            // placeholder belongs.
            EXPECT_EQ(set.sql.count(QLatin1Char('?')), set.bindings.size()) << query;
        }
    }
}

TEST(SearchQueryCompiler, NoiseAndWordRules)
{
    // Parses the query and asks whether every term in it is a noise word.
    auto onlyNoise = [](const char *query) {
        return SearchQueryCompiler::nodeIsOnlyNoise(SearchQueryParser().parse(QString::fromUtf8(query)));
    };
    // Stars and case are ignored; a quoted phrase, a NOT or a NEAR is never noise.
    EXPECT_TRUE(onlyNoise("the OR a"));
    EXPECT_TRUE(onlyNoise("The* and Of"));
    EXPECT_FALSE(onlyNoise("the contract"));
    EXPECT_FALSE(onlyNoise("\"the\""));
    EXPECT_FALSE(onlyNoise("NOT the"));
    EXPECT_FALSE(onlyNoise("the NEAR a"));

    // Only the stars at the end are removed, however many there are.
    EXPECT_EQ(SearchQueryCompiler::strippingTrailingStars(QStringLiteral("con**")), QStringLiteral("con"));
    EXPECT_EQ(SearchQueryCompiler::strippingTrailingStars(QStringLiteral("c*n*")), QStringLiteral("c*n"));
    // Letters beyond ASCII and underscores take a prefix; Arabic-Indic digits and punctuated words
    // do not.
    EXPECT_TRUE(SearchQueryCompiler::usesPrefixMatching(QStringLiteral("\u00E9cole")));
    EXPECT_TRUE(SearchQueryCompiler::usesPrefixMatching(QStringLiteral("under_score")));
    EXPECT_FALSE(SearchQueryCompiler::usesPrefixMatching(QStringLiteral("\u0663\u0664")));
    EXPECT_FALSE(SearchQueryCompiler::usesPrefixMatching(QStringLiteral("c++*")));
    // Control characters and emoji need quoting; a letter with a combining mark does not.
    EXPECT_TRUE(SearchQueryCompiler::requiresQuoting(QString::fromUtf8("a\u0001b")));
    EXPECT_TRUE(SearchQueryCompiler::requiresQuoting(QStringLiteral("\U0001F600")));
    EXPECT_FALSE(SearchQueryCompiler::requiresQuoting(QStringLiteral("e\u0301")));
}

}
