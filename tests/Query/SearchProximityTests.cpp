/*
 * Tests veltora_near_exact, which a compiled NEAR query runs after FTS5's own match. For each
 * instance it checks the literal text typed for the left and right phrase within a token distance.
 * The fixture binds the literals, the distance and the match as parameters and reads back 1 or 0.
 * A second test covers a wrong argument count and cancellation.
 */
#include "FtsTestDatabase.h"
#include "FullTextFunctionTesting.h"
#include "Query/SearchExcerpt.h"
#include "Support/CancellationSource.h"
#include "Support/CancellationTokenScope.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

class SearchProximityTest : public ::testing::Test {
protected:
    SearchProximityTest() { SearchExcerpt::registerOn(database.connection()); }

    // The verification as a compiled NEAR query runs it: FTS5's own match first.
    StatementOutcome verify(qint64 id, const QString &match, const QString &left, const QString &right,
                            const QString &distance) const
    {
        // Placeholders are bound in the order they appear: left, right, distance, then match and
        // rowid.
        return runSingleValue(database,
                              QStringLiteral("SELECT veltora_near_exact(document_content_fts, ?, ?, ?)"
                                             " FROM document_content_fts WHERE document_content_fts MATCH ?"
                                             " AND rowid = ?"),
                              {left, right, distance, match, QString::number(id)});
    }

    FtsTestDatabase database;
};

TEST_F(SearchProximityTest, EachInstanceMustReproduceItsLiteralWithinTheDistance)
{
    struct Case {
        const char *name;
        QString content;
        QString match;
        QString left;
        QString right;
        QString distance;
        qint64 expected;
    };
    // An empty literal checks nothing on its side. Punctuation before or after a token must be
    // present exactly as typed. Runs of whitespace and case fold, and a typographic apostrophe
    // matches a straight one, but a hyphen does not stand for a space. A stem match fails when the
    // literal is longer, and diacritics fold whether or not they were typed.
    const Case cases[] = {
        {"two plain terms", QStringLiteral("alpha x beta"), QStringLiteral("NEAR(\"alpha\"* \"beta\"*, 5)"),
         QString(), QString(), QStringLiteral("5"), 1},
        {"punctuation that follows the token", QStringLiteral("I write c++ and java"),
         QStringLiteral("NEAR(\"c++\" \"java\"*, 5)"), QStringLiteral("c++"), QString(), QStringLiteral("5"), 1},
        {"punctuation missing", QStringLiteral("I write c and java"), QStringLiteral("NEAR(\"c++\" \"java\"*, 5)"),
         QStringLiteral("c++"), QString(), QStringLiteral("5"), 0},
        {"other punctuation stays exact", QStringLiteral("I write c-- and java"),
         QStringLiteral("NEAR(\"c++\" \"java\"*, 5)"), QStringLiteral("c++"), QString(), QStringLiteral("5"), 0},
        {"punctuation that precedes the token", QStringLiteral("a fee of $100 is due"),
         QStringLiteral("NEAR(\"$100\" \"due\"*, 3)"), QStringLiteral("$100"), QString(), QStringLiteral("3"), 1},
        {"preceding punctuation missing", QStringLiteral("a fee of 100 is due"),
         QStringLiteral("NEAR(\"$100\" \"due\"*, 3)"), QStringLiteral("$100"), QString(), QStringLiteral("3"), 0},
        {"white space and case fold", QStringLiteral("offices in New \t  York and Paris"),
         QStringLiteral("NEAR(\"new york\" \"paris\"*, 5)"), QStringLiteral("new york"), QString(), QStringLiteral("5"), 1},
        {"a hyphen is not a space", QStringLiteral("the new-york office in paris"),
         QStringLiteral("NEAR(\"new york\" \"paris\"*, 5)"), QStringLiteral("new york"), QString(), QStringLiteral("5"), 0},
        {"a stem is only part of the literal", QStringLiteral("we run to paris"),
         QStringLiteral("NEAR(\"running\" \"paris\"*, 5)"), QStringLiteral("running"), QString(), QStringLiteral("5"), 0},
        {"typographic apostrophe", QStringLiteral("Mr O\u2019Brien\u2019s school"),
         QStringLiteral("NEAR(\"o'brien\" \"school\"*, 3)"), QStringLiteral("o'brien"), QString(), QStringLiteral("3"), 1},
        {"diacritics and case", QStringLiteral("L'\u00C9COLE normale"), QStringLiteral("NEAR(\"\u00e9cole\" \"normale\", 2)"),
         QStringLiteral("\u00e9cole"), QStringLiteral("normale"), QStringLiteral("2"), 1},
        {"diacritics typed without marks", QStringLiteral("my r\u00e9sum\u00e9 attached"),
         QStringLiteral("NEAR(\"resume\" \"attached\"*, 3)"), QStringLiteral("resume"), QString(), QStringLiteral("3"), 1},
        {"distance 0 accepts adjacent instances", QStringLiteral("alpha beta"),
         QStringLiteral("NEAR(\"alpha\" \"beta\", 0)"), QStringLiteral("alpha"), QStringLiteral("beta"),
         QStringLiteral("0"), 1},
        {"distance 1 accepts one token between", QStringLiteral("alpha x beta"),
         QStringLiteral("NEAR(\"alpha\" \"beta\", 1)"), QStringLiteral("alpha"), QStringLiteral("beta"),
         QStringLiteral("1"), 1},
        {"distance 0 refuses one token between", QStringLiteral("alpha x beta"),
         QStringLiteral("NEAR(\"alpha\" \"beta\", 1)"), QStringLiteral("alpha"), QStringLiteral("beta"),
         QStringLiteral("0"), 0},
        {"an expression of one phrase", QStringLiteral("alpha beta"), QStringLiteral("alpha"),
         QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("5"), 0},
        {"the phrases in different columns", QStringLiteral("c++ only"), QStringLiteral("\"c++\" AND \"java\""),
         QStringLiteral("c++"), QStringLiteral("java"), QStringLiteral("5"), 0},
        {"the phrases in one column", QStringLiteral("c++ and java"), QStringLiteral("\"c++\" AND \"java\""),
         QStringLiteral("c++"), QStringLiteral("java"), QStringLiteral("5"), 1},
        {"the pair near the end of a long text",
         QStringLiteral("c and java ") + QString(QStringLiteral("w\u00f6rd ")).repeated(20000) + QStringLiteral("c++ and java"),
         QStringLiteral("NEAR(\"c++\" \"java\"*, 5)"), QStringLiteral("c++"), QString(), QStringLiteral("5"), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The file name java.txt puts java into every row. In the different-columns case java is
        // found only there, and the check gives 0; a match of a single phrase also gives 0.
        const qint64 id = database.addDocument(c.content, QStringLiteral("java.txt"));
        // The match decides which rows reach the function, but the distance argument is checked on
        // its own terms: with NEAR(…, 1) in the match and 0 passed, one token between fails.
        const StatementOutcome outcome = verify(id, c.match, c.left, c.right, c.distance);
        ASSERT_EQ(outcome.code, SQLITE_OK);
        // In the last case the early c and java lacks the ++, so the 1 comes from the pair after
        // 20,000 wörd tokens.
        EXPECT_EQ(outcome.value.toLongLong(), c.expected);
    }
}

TEST_F(SearchProximityTest, AnswersNullForAWrongArgumentCountAndFailsWhenCancelled)
{
    const qint64 id = database.addDocument(QStringLiteral("c++ and java"));
    // Two arguments after the table instead of three: the function answers null and the statement
    // still succeeds.
    const StatementOutcome wrongCount = runSingleValue(
        database,
        QStringLiteral("SELECT veltora_near_exact(document_content_fts, 'c++', '') FROM document_content_fts"
                       " WHERE document_content_fts MATCH ? AND rowid = ?"),
        {QStringLiteral("NEAR(\"c++\" \"java\", 5)"), QString::number(id)});
    ASSERT_EQ(wrongCount.code, SQLITE_OK);
    EXPECT_FALSE(wrongCount.value.isValid());

    CancellationSource source;
    source.cancel();
    // The source was cancelled before its token was installed, so the check is interrupted.
    const CancellationTokenScope scope(source.token());
    EXPECT_EQ(verify(id, QStringLiteral("NEAR(\"c++\" \"java\", 5)"), QStringLiteral("c++"), QString(),
                     QStringLiteral("5"))
                  .code,
              SQLITE_INTERRUPT);
}

}
