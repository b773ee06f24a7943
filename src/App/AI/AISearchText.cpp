/*
 * Holds the text helpers that AI search shares: space normalisation, quote handling, comparison
 * keys under canonical composition, and character classes over the user-perceived characters that
 * UserCharacters splits.
 */
#include "App/AI/AISearchText.h"

#include "Model/TextUtilities.h"
#include "Query/UserCharacters.h"

#include <unicode/uchar.h>

#include <vector>

namespace AISearchText {

QString spaceNormalized(QStringView text)
{
    return TextUtilities::normalizedIndexText(text.toString());
}

bool isQuoteCharacter(QChar character)
{
    return character == u'"' || character == u'\u201C' || character == u'\u201D';
}

QString trimmingQuoteCharacters(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Both loops stop once begin meets end, so an empty or all-quote text yields an empty string.
    while (begin < end && isQuoteCharacter(text[begin]))
        ++begin;
    while (end > begin && isQuoteCharacter(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin).toString();
}

QString straightQuoted(QStringView text)
{
    QString inner = text.toString();
    inner.removeIf(&isQuoteCharacter);
    // A mark that combines with what comes before it would join the opening quote, and one
    // that prefixes what follows it the closing quote; the query language would then read
    // no phrase, so such marks at the ends go.
    for (;;) {
        const QString quoted = QLatin1Char('"') + inner + QLatin1Char('"');
        // The quoted text has at least two characters, so front() and back() exist. Each pass cuts
        // the extra code units of a combined first or last character, then rebuilds, until both
        // quotes stand alone. Example: an inner text starting with U+0301 makes the first
        // character the quote plus U+0301, size 2, so one unit is removed.
        const std::vector<QStringView> characters = UserCharacters::split(quoted);
        if (characters.front().size() > 1)
            inner.remove(0, characters.front().size() - 1);
        else if (characters.back().size() > 1)
            inner.chop(characters.back().size() - 1);
        else
            return quoted;
    }
}

QString comparisonKey(const QString &text)
{
    // NFC, so e + U+0301 and a precomposed é give the same key, while letter case is left as it
    // is.
    return text.normalized(QString::NormalizationForm_C);
}

QString lowerCaseKey(const QString &text)
{
    return comparisonKey(text.toLower());
}

QSet<QString> keySet(const QStringList &texts)
{
    QSet<QString> keys;
    keys.reserve(texts.size());
    for (const QString &text : texts)
        keys.insert(comparisonKey(text));
    return keys;
}

QStringList orderedUnique(const QStringList &texts)
{
    // Keeps the first spelling seen for each key, and drops any later spelling that is canonically
    // equal to it.
    QStringList unique;
    QSet<QString> seen;
    for (const QString &text : texts) {
        const QString key = comparisonKey(text);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        unique.append(text);
    }
    return unique;
}

bool isLetter(QStringView character)
{
    return UserCharacters::isLetter(character);
}

bool isNumeric(QStringView character)
{
    // Only the first code point's numeric type counts, and an empty view is never numeric.
    return !character.isEmpty()
        && u_getIntPropertyValue(UChar32(UserCharacters::firstCodePoint(character)), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isLetterOrNumeric(QStringView character)
{
    return isLetter(character) || isNumeric(character);
}

bool isUpperCaseLetter(QStringView character)
{
    return !character.isEmpty() && QChar::isUpper(UserCharacters::firstCodePoint(character));
}

bool containsNumeric(QStringView text)
{
    for (const QStringView character : UserCharacters::split(text)) {
        if (isNumeric(character))
            return true;
    }
    return false;
}

qsizetype utf8Length(QStringView text)
{
    // Counts bytes after conversion to UTF-8, so "é" gives 2.
    return text.toUtf8().size();
}

}
