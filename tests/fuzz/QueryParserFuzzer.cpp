/*
 * Feeds each input through the search query pipeline: operator parsing, plan building, SQL
 * compilation and the proximity builder. checkSetQuery scans compiled SQL and requires it to be
 * ASCII only, to use only identifier words from a fixed vocabulary, and to have one binding per
 * '?' placeholder. checkProximityBuilder splits the input into halves and requires the built
 * proximity string to parse as a Near node whenever both halves hold words and it fits the
 * parser's byte limit. A parse error is tolerated only if its position lies within the query.
 */
#include "Query/ProximityQueryBuilder.h"
#include "Query/SearchOperatorParser.h"
#include "Query/SearchQueryCompiler.h"
#include "Query/SearchQueryParseError.h"
#include "Query/SearchQueryParser.h"
#include "Query/SearchQueryPlan.h"

#include <QSet>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

// Every word the compiler may write into SQL. User text reaches SQLite only as bound
// values, so a word outside this set in the SQL text is an injection.
bool isSqlVocabulary(const QString &word)
{
    static const QSet<QString> words = {
        QStringLiteral("SELECT"), QStringLiteral("id"), QStringLiteral("FROM"), QStringLiteral("WHERE"),
        QStringLiteral("rowid"), QStringLiteral("AS"), QStringLiteral("MATCH"), QStringLiteral("AND"),
        QStringLiteral("OR"), QStringLiteral("EXISTS"), QStringLiteral("matched"), QStringLiteral("documents"),
        QStringLiteral("document_content_fts"), QStringLiteral("mail_messages"), QStringLiteral("mail_content_fts"),
        QStringLiteral("extraction_status"), QStringLiteral("indexed"), QStringLiteral("EXCEPT"),
        QStringLiteral("IN"), QStringLiteral("INTERSECT"), QStringLiteral("UNION"), QStringLiteral("LIKE"),
        QStringLiteral("ESCAPE"), QStringLiteral("veltora_contains_folded"), QStringLiteral("veltora_near_exact"),
        QStringLiteral("content"), QStringLiteral("file_name"), QStringLiteral("body"), QStringLiteral("subject"),
        QStringLiteral("sender"), QStringLiteral("recipients"), QStringLiteral("WITH"), QStringLiteral("q"),
    };
    return words.contains(word);
}

void checkSetQuery(const SearchQueryPlan::SQLSetQuery &query)
{
    qsizetype placeholders = 0;
    QString word;
    // The trailing space flushes a word that ends the SQL text, so the last identifier is checked
    // too.
    for (const QChar unit : query.sql + QLatin1Char(' ')) {
        // Any code unit at or above 0x80 aborts, since only ASCII vocabulary and punctuation may
        // appear in the SQL text.
        if (unit.unicode() >= 0x80)
            abort();
        if (unit == QLatin1Char('?'))
            ++placeholders;
        // Digits and punctuation end a word; "document_content_fts MATCH ?" yields the two words
        // document_content_fts and MATCH, plus one placeholder.
        if (unit.isLetter() || unit == QLatin1Char('_')) {
            word += unit;
        } else if (!word.isEmpty()) {
            if (!isSqlVocabulary(word))
                abort();
            word.clear();
        }
    }
    // A query with two "MATCH ?" clauses must carry exactly two bindings.
    if (placeholders != query.bindings.size())
        abort();
}

// Two fields that both hold a word always give a proximity the parser accepts.
void checkProximityBuilder(const QString &text)
{
    // For a five-unit text, middle is 2: left holds two units and right three.
    const qsizetype middle = text.size() / 2;
    const QString left = text.left(middle);
    const QString right = text.mid(middle);
    const QString built = ProximityQueryBuilder::query(left, right, qint64(text.size()) - 500);
    // Nothing is asserted when either half lacks words or the result exceeds the parser's size
    // limit.
    if (!ProximityQueryBuilder::hasWords(left) || !ProximityQueryBuilder::hasWords(right)
        || built.toUtf8().size() > SearchQueryParser::maximumUtf8Bytes)
        return;
    try {
        if (!SearchQueryParser().parse(built).as<QueryNode::Near>())
            abort();
    } catch (const SearchQueryParseError &) {
        abort();
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    checkProximityBuilder(text);
    const SearchOperatorParser::ParseResult operators = SearchOperatorParser::parse(text);
    // The result is discarded, so this call is checked only for crashes.
    SearchOperatorParser::replacingBareToken(text.left(4), QStringLiteral("x"), text);
    const QString &query = operators.query;
    try {
        const SearchQueryPlan plan = SearchQueryPlan::make(query);
        checkSetQuery(plan.setQuery);
        // true selects the mail form, so compiled SQL is checked for mail as well as the plan's
        // own set query.
        checkSetQuery(SearchQueryCompiler(true).compile(plan.root));
        SearchQueryCompiler::nodeIsOnlyNoise(plan.root);
    } catch (const SearchQueryParseError &error) {
        // A position equal to query.size() is accepted; it points just past the end.
        if (error.position() < 0 || error.position() > query.size())
            abort();
    }
    return 0;
}
