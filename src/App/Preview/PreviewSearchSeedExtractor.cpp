/*
 * Turns a search query into the find field's starting text. Blank and Boolean queries give
 * nothing, and otherwise the parsed query's first positive term is used once normalised. Without
 * positive terms, the whole query is used with its straight quotes stripped from both ends. A
 * parse error yields an empty seed instead of propagating.
 */
#include "PreviewSearchSeedExtractor.h"

#include "Model/TextUtilities.h"
#include "Query/PositiveQueryTerms.h"
#include "Query/SearchQueryParseError.h"
#include "Query/SearchQueryParser.h"

namespace PreviewSearchSeedExtractor {

namespace {

// Only straight double quotes hide an operator word: typographic quotation marks are
// ordinary characters to this test, so “a and b” counts as a Boolean query.
bool containsBooleanOperators(const QString &query)
{
    QString outsideQuotes;
    outsideQuotes.reserve(query.size());
    bool inQuotes = false;
    for (const QChar character : query) {
        if (character == u'"') {
            inQuotes = !inQuotes;
            // The quote becomes a space so a word right next to it still stands alone: and"x"
            // leaves the piece "and", which counts as an operator.
            outsideQuotes.append(u' ');
        } else if (!inQuotes) {
            outsideQuotes.append(character);
        }
    }
    const QStringList pieces = TextUtilities::collapsedWhitespace(outsideQuotes).split(u' ', Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        const QString upper = piece.toUpper();
        // Comparing in upper case makes "or" and "Not" count as well.
        if (upper == u"AND" || upper == u"OR" || upper == u"NOT")
            return true;
    }
    return false;
}

QString trimmedStraightQuotes(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == u'"')
        ++begin;
    while (end > begin && text.at(end - 1) == u'"')
        --end;
    return text.mid(begin, end - begin);
}

}

QString seed(const QString &query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty() || containsBooleanOperators(trimmed))
        return {};
    QStringList terms;
    try {
        terms = positiveQueryTerms(SearchQueryParser().parse(trimmed));
    } catch (const SearchQueryParseError &) {
        return {};
    }
    if (!terms.isEmpty())
        return TextUtilities::normalizedIndexText(terms.first());
    // Any number of leading and trailing straight quotes go, then the white space inside them, so
    // "x" becomes x.
    return trimmedStraightQuotes(TextUtilities::normalizedIndexText(trimmed)).trimmed();
}

}
