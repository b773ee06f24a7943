/*
 * Tests veltora_match_quality, a function registered by SearchExcerpt::registerOn that rates how
 * well a row's best passage matches an FTS5 query. The first table fixes the rating for term
 * counts, spans and order, and for the limits on phrases and instances visited. The second passes
 * one word per phrase and checks that a word decides only whether the row gets a rating. The last
 * test checks which ratings stop on cancellation.
 */
#include "FtsTestDatabase.h"
#include "FullTextFunctionTesting.h"
#include "Query/SearchExcerpt.h"
#include "Support/CancellationSource.h"
#include "Support/CancellationTokenScope.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <optional>

namespace {

QString repeated(const QString &word, int count)
{
    // Joins count copies with single spaces, so a two-word argument repeats as two tokens per
    // copy.
    QStringList words;
    for (int index = 0; index < count; ++index)
        words.append(word);
    return words.join(QLatin1Char(' '));
}

class SearchPassageTest : public ::testing::Test {
protected:
    SearchPassageTest() { SearchExcerpt::registerOn(database.connection()); }

    // Binds the match and then the rowid, matching the order of the two placeholders.
    StatementOutcome quality(qint64 id, const QString &match) const
    {
        return runSingleValue(database,
                              QStringLiteral("SELECT veltora_match_quality(document_content_fts) FROM document_content_fts\n"
                                             "WHERE document_content_fts MATCH ? AND rowid = ?"),
                              {match, QString::number(id)});
    }

    // With one word argument per phrase of the match.
    StatementOutcome writtenQuality(qint64 id, const QString &match, const QStringList &words) const
    {
        // One placeholder per word follows the table argument. Words are bound first, then match
        // and rowid, which is the order the placeholders appear in the SQL.
        QString call = QStringLiteral("veltora_match_quality(document_content_fts");
        for (qsizetype index = 0; index < words.size(); ++index)
            call += QStringLiteral(", ?");
        return runSingleValue(database,
                              QStringLiteral("SELECT ") + call
                                  + QStringLiteral(") FROM document_content_fts\n"
                                                   "WHERE document_content_fts MATCH ? AND rowid = ?"),
                              words + QStringList {match, QString::number(id)});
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
    // Index 0 to 256 inclusive gives 257 terms, t0 to t256, joined with OR so that any one of them
    // matches a row.
    for (int index = 0; index <= 256; ++index)
        manyTerms.append(QStringLiteral("t%1").arg(index));
    // The 257th phrase, t256, lies past the phrases that are rated, so a row holding only it rates
    // 0, while t255 still rates 100.
    const QString beyondTheLimit = manyTerms.join(QStringLiteral(" OR "));
    // A single term rates 100, and a term found only in the file name rates 0. Two terms adjacent
    // in query order rate 278, adjacent but reversed 262, and 40 tokens apart 239. With no pair
    // within 48 tokens a row rates 100, as for one term, and three consecutive terms rate 377. A
    // folded non-ASCII pair adjacent in order near the end also rates 278.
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
    // Each case adds its own row and queries it by rowid, so rows from earlier cases are never
    // rated.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 id = database.addDocument(c.content, c.fileName);
        const StatementOutcome outcome = quality(id, c.match);
        ASSERT_EQ(outcome.code, SQLITE_OK);
        EXPECT_EQ(outcome.value.toLongLong(), c.expected);
    }
}

// The index keeps stems: "downloader" matches every form of "download". Given a word, a
// phrase counts only where the row holds that word as written, case and diacritics folded.
TEST_F(SearchPassageTest, WordsAskedOfPhrasesCountOnlyWhereTheRowHoldsThemAsWritten)
{
    struct Case {
        const char *name;
        QString content;
        QString fileName;
        QString match;
        QStringList words;
        // None: the row has no quality.
        std::optional<qint64> expected;
    };
    const QString downloader = QStringLiteral("downloader");
    // The word must fill a whole token once case and diacritics fold, in either the text or the
    // file name, and is found even far into long text. A hyphen ends a token; other letters or a
    // longer word do not. An empty word, or one holding two words, asks nothing. With two phrases
    // each word is checked against its own phrase, and an empty word leaves its phrase free.
    const Case cases[] = {
        {"the word as written", QStringLiteral("the downloader stopped"), QStringLiteral("a.txt"),
         QStringLiteral("\"downloader\""), {downloader}, 100},
        {"only other forms of its stem", QStringLiteral("downloads and downloading, downloaded"),
         QStringLiteral("a.txt"), QStringLiteral("\"downloader\""), {downloader}, std::nullopt},
        {"other case", QStringLiteral("the DOWNLOADER"), QStringLiteral("a.txt"), QStringLiteral("\"downloader\""),
         {downloader}, 100},
        {"asked with marks", QStringLiteral("the downloader"), QStringLiteral("a.txt"),
         QStringLiteral("\"downloader\""), {QStringLiteral("D\u00F6wnloader")}, 100},
        {"written with marks only", QStringLiteral("the downloads and D\u00D6WNL\u00D3ADER"), QStringLiteral("a.txt"),
         QStringLiteral("\"downloader\""), {downloader}, 100},
        {"a word beyond ASCII", QStringLiteral("\u0391\u0398\u0389\u039D\u0391 and more"), QStringLiteral("a.txt"),
         QStringLiteral("\"\u03B1\u03B8\u03AE\u03BD\u03B1\""), {QStringLiteral("\u03B1\u03B8\u03B7\u03BD\u03B1")}, 100},
        {"a word beyond ASCII, inside a longer token", QStringLiteral("\u0391\u0398\u0389\u039D\u0391\u03A3 and more"),
         QStringLiteral("a.txt"), QStringLiteral("\u03B1\u03B8\u03AE\u03BD\u03B1*"),
         {QStringLiteral("\u03B1\u03B8\u03AE\u03BD\u03B1")}, std::nullopt},
        {"written with marks, asked without", QStringLiteral("a na\u00EFve reading"), QStringLiteral("a.txt"),
         QStringLiteral("\"naive\""), {QStringLiteral("naive")}, 100},
        {"inside a longer token", QStringLiteral("the downloaders and a downloaderplugin"), QStringLiteral("a.txt"),
         QStringLiteral("\"downloader\""), {downloader}, std::nullopt},
        {"inside a longer token of other characters", QStringLiteral("the downloads, \u00E9downloader"),
         QStringLiteral("a.txt"), QStringLiteral("\"downloader\""), {downloader}, std::nullopt},
        {"split from a longer token by a hyphen", QStringLiteral("the downloads of downloader-plugin"),
         QStringLiteral("a.txt"), QStringLiteral("\"downloader\""), {downloader}, 100},
        {"as written only in the file name", QStringLiteral("the downloads"), QStringLiteral("Downloader.txt"),
         QStringLiteral("\"downloader\""), {downloader}, 100},
        {"far past many other forms, after other characters",
         repeated(QStringLiteral("downloads \u00FC"), 3000) + QStringLiteral(" downloader"), QStringLiteral("a.txt"),
         QStringLiteral("\"downloader\""), {downloader}, 100},
        {"an empty word asks nothing", QStringLiteral("the downloads"), QStringLiteral("a.txt"),
         QStringLiteral("\"downloader\""), {QString()}, 100},
        {"a phrase of two words asks nothing", QStringLiteral("downloads run"), QStringLiteral("a.txt"),
         QStringLiteral("\"downloader runs\""), {QStringLiteral("downloader runs")}, 100},
        {"each phrase its own word", QStringLiteral("the downloader ran near the tenants"), QStringLiteral("a.txt"),
         QStringLiteral("\"downloader\" AND \"tenant\""), {downloader, QStringLiteral("tenant")}, std::nullopt},
        {"each phrase its own word, both written", QStringLiteral("the downloader ran near the tenant"),
         QStringLiteral("a.txt"), QStringLiteral("\"downloader\" AND \"tenant\""),
         {downloader, QStringLiteral("tenant")}, 275},
        {"one phrase asked, one free", QStringLiteral("the downloader ran near the tenants"), QStringLiteral("a.txt"),
         QStringLiteral("\"downloader\" AND \"tenant\""), {downloader, QString()}, 275},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 id = database.addDocument(c.content, c.fileName);
        // Words are bound after the table argument, one per phrase in query order.
        const StatementOutcome outcome = writtenQuality(id, c.match, c.words);
        ASSERT_EQ(outcome.code, SQLITE_OK);
        // A row ruled out by its words yields null while the statement still succeeds.
        if (!c.expected) {
            EXPECT_FALSE(outcome.value.isValid()) << outcome.value.toLongLong();
            continue;
        }
        // The words decide only whether there is a quality, not what it is.
        EXPECT_EQ(outcome.value.toLongLong(), *c.expected);
        // Compared with the rating the same row and match give with no word arguments.
        EXPECT_EQ(quality(id, c.match).value.toLongLong(), *c.expected);
    }
}

TEST_F(SearchPassageTest, CancellationInterruptsOnlyTheWalkOverSeveralPhrases)
{
    const qint64 id = database.addDocument(QStringLiteral("alpha beta"));
    // ÀLPHA folds to alpha but is not written as plain ASCII.
    const qint64 marked = database.addDocument(QStringLiteral("the \u00C0LPHA"));
    CancellationSource source;
    source.cancel();
    // The token is cancelled before the scope installs it, so each call sees it at once.
    const CancellationTokenScope scope(source.token());
    // Two phrases need a walk over their instances, which the cancelled token stops with
    // SQLITE_INTERRUPT.
    EXPECT_EQ(quality(id, QStringLiteral("alpha beta")).code, SQLITE_INTERRUPT);
    // A single phrase is rated without that walk, so it still returns 100.
    EXPECT_EQ(quality(id, QStringLiteral("alpha")).value.toLongLong(), 100);
    // A word not written as plain ASCII is looked for among the tokens, which stops too.
    EXPECT_EQ(writtenQuality(marked, QStringLiteral("alpha"), {QStringLiteral("alpha")}).code, SQLITE_INTERRUPT);
}

}
