#include "FtsTestDatabase.h"
#include "FullTextFunctionTesting.h"
#include "Query/SearchExcerpt.h"
#include "Support/CancellationSource.h"
#include "Support/CancellationTokenScope.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

QString repeated(const QString &word, int count)
{
    QStringList words;
    for (int index = 0; index < count; ++index)
        words.append(word);
    return words.join(QLatin1Char(' '));
}

class SearchPassageTest : public ::testing::Test {
protected:
    SearchPassageTest() { SearchExcerpt::registerOn(database.connection()); }

    StatementOutcome quality(qint64 id, const QString &match) const
    {
        return runSingleValue(database,
                              QStringLiteral("SELECT veltora_match_quality(document_content_fts) FROM document_content_fts\n"
                                             "WHERE document_content_fts MATCH ? AND rowid = ?"),
                              {match, QString::number(id)});
    }

    FtsTestDatabase database;
};

TEST_F(SearchPassageTest, RatesTheBestPassageByPhrasesSpanAndOrder)
{
    struct Case {
        const char *name;
        QString content;
        QString fileName;
        QString match;
        qint64 expected;
    };
    QStringList manyTerms;
    for (int index = 0; index <= 256; ++index)
        manyTerms.append(QStringLiteral("t%1").arg(index));
    const QString beyondTheLimit = manyTerms.join(QStringLiteral(" OR "));
    const Case cases[] = {
        {"one term", QStringLiteral("the alpha clause"), QStringLiteral("a.txt"), QStringLiteral("alpha"), 100},
        {"only in the file name", QStringLiteral("nothing here"), QStringLiteral("alpha.txt"), QStringLiteral("alpha"), 0},
        {"adjacent in query order", QStringLiteral("w alpha beta w"), QStringLiteral("a.txt"), QStringLiteral("alpha beta"), 278},
        {"adjacent, reversed", QStringLiteral("beta alpha"), QStringLiteral("a.txt"), QStringLiteral("alpha beta"), 262},
        {"40 tokens apart", QStringLiteral("alpha ") + repeated(QStringLiteral("x"), 39) + QStringLiteral(" beta"),
         QStringLiteral("a.txt"), QStringLiteral("alpha beta"), 239},
        {"never within 48 tokens", QStringLiteral("alpha ") + repeated(QStringLiteral("x"), 60) + QStringLiteral(" beta"),
         QStringLiteral("a.txt"), QStringLiteral("alpha beta"), 100},
        {"three consecutive", QStringLiteral("alpha beta gamma"), QStringLiteral("a.txt"),
         QStringLiteral("alpha beta gamma"), 377},
        {"the 257th phrase is not rated", QStringLiteral("t256 only"), QStringLiteral("a.txt"), beyondTheLimit, 0},
        {"the 256th phrase is", QStringLiteral("t255 only"), QStringLiteral("a.txt"), beyondTheLimit, 100},
        // Every 'alpha' is an instance visited before the one that 'beta' follows.
        {"only the first 8,192 instances are visited",
         repeated(QStringLiteral("alpha"), 9000) + QStringLiteral(" alpha beta"), QStringLiteral("a.txt"),
         QStringLiteral("alpha beta"), 100},
        {"a non-ASCII passage near the end",
         QStringLiteral("\u00E9cole ") + repeated(QStringLiteral("\u00FC"), 5000) + QStringLiteral(" \u00C9COLE NORMALE"),
         QStringLiteral("a.txt"), QStringLiteral("ecole normale"), 278},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 id = database.addDocument(c.content, c.fileName);
        const StatementOutcome outcome = quality(id, c.match);
        ASSERT_EQ(outcome.code, SQLITE_OK);
        EXPECT_EQ(outcome.value.toLongLong(), c.expected);
    }
}

TEST_F(SearchPassageTest, CancellationInterruptsOnlyTheWalkOverSeveralPhrases)
{
    const qint64 id = database.addDocument(QStringLiteral("alpha beta"));
    CancellationSource source;
    source.cancel();
    const CancellationTokenScope scope(source.token());
    EXPECT_EQ(quality(id, QStringLiteral("alpha beta")).code, SQLITE_INTERRUPT);
    EXPECT_EQ(quality(id, QStringLiteral("alpha")).value.toLongLong(), 100);
}

}
