/*
 * Checks the SQL functions that SearchExcerpt::registerOn adds to an FTS5 connection.
 * veltora_excerpt returns a window of text around the best-matching passage, and
 * veltora_match_byte returns that passage's UTF-8 byte offset in the content. Each fixture test
 * stores a document, runs one function over the row picked by a MATCH expression and rowid, and
 * compares the value. Further tests cover the window's size limits, cancellation, and how
 * registration fails on a connection that refuses it.
 */
#include "FtsTestDatabase.h"
#include "FullTextFunctionTesting.h"
#include "Model/SQLiteError.h"
#include "Query/SearchExcerpt.h"
#include "Support/CancellationSource.h"
#include "Support/CancellationTokenScope.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

// A single QChar, so chopped(2) removes it together with the space before it.
const QString ellipsis = QStringLiteral("\u2026");

// "w0 w1 w2 …": every word its own token, numbered by its token index.
QString numberedWords(int first, int count)
{
    QStringList words;
    // Up to w9 each token plus its space is three bytes, so w2 starts at byte 6, which is the
    // offset the second case expects.
    for (int index = first; index < first + count; ++index)
        words.append(QStringLiteral("w%1").arg(index));
    return words.join(QLatin1Char(' '));
}

class SearchExcerptTest : public ::testing::Test {
protected:
    // Registration happens in the constructor, so every test's connection has the functions before
    // its first query.
    SearchExcerptTest() { SearchExcerpt::registerOn(database.connection()); }

    // Binds the match text to the first placeholder and the rowid, as decimal text, to the second;
    // the rowid narrows the MATCH to the document just added.
    StatementOutcome excerpt(qint64 id, const QString &match) const
    {
        return runSingleValue(database,
                              QStringLiteral("SELECT veltora_excerpt(document_content_fts) FROM document_content_fts"
                                             " WHERE document_content_fts MATCH ? AND rowid = ?;"),
                              {match, QString::number(id)});
    }

    // Content is selected alongside the offset, but the assertions look only at the returned
    // value.
    StatementOutcome matchByte(qint64 id, const QString &match) const
    {
        return runSingleValue(database,
                              QStringLiteral("SELECT veltora_match_byte(document_content_fts), content"
                                             " FROM document_content_fts\nWHERE document_content_fts MATCH ?"
                                             " AND rowid = ?;"),
                              {match, QString::number(id)});
    }

    FtsTestDatabase database;
};

TEST_F(SearchExcerptTest, WindowRunsFromFourTokensBeforeThePassageToFivePastIt)
{
    struct Case {
        const char *name;
        QString content;
        QString fileName;
        QString match;
        QString expectedExcerpt;
        // Null where the row matched only through its file name or has no text.
        QVariant expectedMatchByte;
    };
    // Words w0 to w199, each one token.
    const QString hundredWords = numberedWords(0, 200);
    // With their spaces, the four 40-letter tokens take 164 bytes before target, beyond the 120
    // bytes the case name allows to lead a passage, so the excerpt starts at target behind a
    // marker.
    const QString longWords = QStringLiteral("%1 %2 %3 %4 target tail")
                                  .arg(QString(40, QLatin1Char('a')), QString(40, QLatin1Char('b')),
                                       QString(40, QLatin1Char('c')), QString(40, QLatin1Char('d')));
    // First case: the passage is tokens 100 to 102 and the window shows w96 to w109, fourteen
    // tokens, with markers at both ends. Second: four tokens before token 2 would fall before the
    // text, so the window starts at w0 with no leading marker. Third: the leading parenthesis is
    // not shown, so even a window from w0 gets a leading marker.
    const Case cases[] = {
        {"passage of three tokens at token 100", hundredWords, QStringLiteral("a.txt"),
         QStringLiteral("\"w100 w101 w102\""), ellipsis + QLatin1Char(' ') + numberedWords(96, 14) + QLatin1Char(' ') + ellipsis,
         qint64(hundredWords.indexOf(QLatin1String("w100")))},
        {"passage at token 2 starts at the text's start", hundredWords, QStringLiteral("a.txt"), QStringLiteral("w2"),
         numberedWords(0, 14) + QLatin1Char(' ') + ellipsis, qint64(6)},
        {"match only in the file name", QStringLiteral("(") + numberedWords(0, 20), QStringLiteral("zebra.txt"),
         QStringLiteral("zebra"), ellipsis + QLatin1Char(' ') + numberedWords(0, 14) + QLatin1Char(' ') + ellipsis,
         QVariant()},
        {"leading tokens longer than 120 bytes are dropped", longWords, QStringLiteral("a.txt"),
         QStringLiteral("target"), ellipsis + QStringLiteral(" target tail"), qint64(longWords.indexOf(QLatin1String("target")))},
        {"a short document has no markers", QStringLiteral("alpha beta gamma"), QStringLiteral("a.txt"),
         QStringLiteral("beta"), QStringLiteral("alpha beta gamma"), qint64(6)},
        {"an empty document", QString(), QStringLiteral("empty.txt"), QStringLiteral("empty"), QString(), QVariant()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case adds its own row, so earlier cases never change which row is queried.
        const qint64 id = database.addDocument(c.content, c.fileName);
        const StatementOutcome text = excerpt(id, c.match);
        ASSERT_EQ(text.code, SQLITE_OK);
        EXPECT_EQ(text.value.toString(), c.expectedExcerpt);
        // The offset is read from the same row and match as the excerpt.
        const StatementOutcome byte = matchByte(id, c.match);
        ASSERT_EQ(byte.code, SQLITE_OK);
        EXPECT_EQ(byte.value, c.expectedMatchByte);
    }
}

TEST_F(SearchExcerptTest, FindsTheBestPassageNearTheEndOfNonAsciiText)
{
    QStringList filler;
    // The 3000 filler tokens push the only place where ÉCOLE and résumé sit together far past the
    // résumé at the start.
    for (int index = 0; index < 3000; ++index)
        filler.append(QStringLiteral("f\u00fcll"));
    const QString ending = QStringLiteral("Die \u00C9COLE r\u00e9sum\u00e9 Stra\u00dfe \u00e9t\u00e9 ende");
    const QString content = QStringLiteral("r\u00e9sum\u00e9 ") + filler.join(QLatin1Char(' ')) + QLatin1Char(' ') + ending;
    const qint64 id = database.addDocument(content);

    // Case and diacritics fold, so the unaccented words match ÉCOLE and résumé. The window opens
    // four tokens before ÉCOLE, taking three füll tokens and Die.
    const StatementOutcome text = excerpt(id, QStringLiteral("ecole AND resume"));
    ASSERT_EQ(text.code, SQLITE_OK);
    EXPECT_EQ(text.value.toString(), ellipsis + QStringLiteral(" f\u00fcll f\u00fcll f\u00fcll ") + ending);

    const StatementOutcome byte = matchByte(id, QStringLiteral("ecole AND resume"));
    ASSERT_EQ(byte.code, SQLITE_OK);
    // The offset counts UTF-8 bytes, and every ü before it takes two, so it is compared with a
    // byte index rather than a character index.
    EXPECT_EQ(byte.value.toLongLong(), content.toUtf8().indexOf(QStringLiteral("\u00C9COLE").toUtf8()));
}

TEST_F(SearchExcerptTest, KeepsAtMost320CharactersAndNeverSplitsACharacter)
{
    // Fourteen 40-letter words fill the whole window: the cut to 320 characters adds no
    // marker of its own, and a fifteenth word is what brings the trailing one.
    QStringList words;
    for (char letter = 'a'; letter < 'a' + 14; ++letter)
        words.append(QString(40, QLatin1Char(letter)));
    const qint64 exact = database.addDocument(words.join(QLatin1Char(' ')));
    // The prefix a* matches the first word, so there is no leading marker. Fourteen 40-letter
    // words plus 13 spaces make 573 characters, cut to 320.
    EXPECT_EQ(excerpt(exact, QStringLiteral("a*")).value.toString(), words.join(QLatin1Char(' ')).left(320));
    words.append(QStringLiteral("overflow"));
    const qint64 longer = database.addDocument(words.join(QLatin1Char(' ')));
    // The added overflow token lies past the window, and that is what brings the trailing marker
    // after the 320-character cut.
    EXPECT_EQ(excerpt(longer, QStringLiteral("a*")).value.toString(),
              words.join(QLatin1Char(' ')).left(320) + QLatin1Char(' ') + ellipsis);

    // Each family emoji is one character of 25 bytes and no token, so the 4096-byte
    // cut lands inside a multi-byte sequence with fewer than 320 characters before it.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
    QString emoji;
    for (int index = 0; index < 300; ++index)
        emoji += family;
    // alpha and its space take six bytes; each family emoji after that adds 25.
    const QString content = QStringLiteral("alpha ") + emoji + QStringLiteral(" omega");
    const qint64 id = database.addDocument(content);
    const QString shown = excerpt(id, QStringLiteral("alpha")).value.toString();
    ASSERT_TRUE(shown.endsWith(QLatin1Char(' ') + ellipsis));
    // Drops the trailing space and the one-character marker.
    const QString kept = shown.chopped(2);
    EXPECT_FALSE(kept.contains(QChar(QChar::ReplacementCharacter)));
    EXPECT_TRUE(content.startsWith(kept));
    // Backing off from a split sequence loses at most three bytes, which is why the kept text must
    // be between 4093 and 4096 bytes.
    EXPECT_GE(kept.toUtf8().size(), 4093);
    EXPECT_LE(kept.toUtf8().size(), 4096);
}

TEST_F(SearchExcerptTest, CancellationFailsTheExcerptButOnlyEmptiesTheMatchByte)
{
    const qint64 id = database.addDocument(QStringLiteral("alpha beta gamma"));
    CancellationSource source;
    source.cancel();
    // The source is cancelled before the scope installs its token, so every call below sees a
    // cancelled token at once.
    const CancellationTokenScope scope(source.token());
    // veltora_excerpt reports the interruption as the statement's result code, while
    // veltora_match_byte answers null and lets the statement succeed.
    EXPECT_EQ(excerpt(id, QStringLiteral("beta")).code, SQLITE_INTERRUPT);
    const StatementOutcome byte = matchByte(id, QStringLiteral("beta"));
    EXPECT_EQ(byte.code, SQLITE_OK);
    EXPECT_FALSE(byte.value.isValid());
}

// Replaces SQLite's own fts5() function, so that the registration cannot reach FTS5.
void withoutFts5Api(sqlite3_context *context, int, sqlite3_value **)
{
    sqlite3_result_null(context);
}

TEST(SearchExcerptRegistration, ReportsTheDesignedFailures)
{
    sqlite3 *connection = nullptr;
    // A private in-memory connection, because the test alters its limits and functions.
    ASSERT_EQ(sqlite3_open(":memory:", &connection), SQLITE_OK);

    // sqlite3_limit returns the previous limit, which is kept so it can be restored. Five bytes is
    // too short for the registration's statement, so preparing it fails with SQLITE_TOOBIG.
    const int sqlLength = sqlite3_limit(connection, SQLITE_LIMIT_SQL_LENGTH, 5);
    try {
        SearchExcerpt::registerOn(connection);
        ADD_FAILURE() << "registration prepared a statement longer than the limit";
    } catch (const SQLiteError &error) {
        EXPECT_EQ(error.kind(), SQLiteError::Kind::sqlite);
        EXPECT_EQ(error.code(), SQLITE_TOOBIG);
        EXPECT_EQ(error.message(), QStringLiteral("Unable to prepare search excerpt registration"));
    }
    // Restored so that the second check fails at the FTS5 lookup rather than at preparation.
    sqlite3_limit(connection, SQLITE_LIMIT_SQL_LENGTH, sqlLength);

    // An application function with this name and argument count takes precedence over the built-in
    // fts5(), so registration receives null instead of the FTS5 API pointer.
    ASSERT_EQ(sqlite3_create_function(connection, "fts5", 1, SQLITE_UTF8, nullptr, &withoutFts5Api, nullptr, nullptr),
              SQLITE_OK);
    try {
        SearchExcerpt::registerOn(connection);
        ADD_FAILURE() << "registration went on without the FTS5 interface";
    } catch (const SQLiteError &error) {
        EXPECT_EQ(error.kind(), SQLiteError::Kind::message);
        EXPECT_EQ(error.message(), QStringLiteral("The SQLite full-text excerpt API is unavailable"));
    }
    // sqlite3_close returns SQLITE_BUSY while any prepared statement is unfinalised, so this
    // checks that both failed registrations finalised theirs.
    EXPECT_EQ(sqlite3_close(connection), SQLITE_OK) << "a statement was left unfinalised";
}

}
