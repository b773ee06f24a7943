#include "Query/ProximityQueryBuilder.h"

#include "Query/GraphemeClusters.h"
#include "Query/SearchQueryParser.h"
#include "Query/UserCharacters.h"

#include <algorithm>

namespace {

bool isQuotationMark(QChar unit)
{
    return unit == u'"' || unit == u'\u201C' || unit == u'\u201D';
}

bool isReservedWord(const QString &text)
{
    static const QString reserved[] = {QStringLiteral("AND"), QStringLiteral("OR"), QStringLiteral("NOT"),
                                       QStringLiteral("NEAR")};
    const QString upper = text.toUpper();
    return std::find(std::begin(reserved), std::end(reserved), upper) != std::end(reserved);
}

// Whether `mark` is a character of its own at that end of `text + mark` (or `mark + text`).
// A combining mark at the start of a field would fuse with an opening quotation mark, and
// a prepended character at its end with whatever follows, hiding the quotation mark or
// the separating space from the parser.
bool staysApartAfter(const QString &text, QChar mark)
{
    return text.isEmpty() || GraphemeClusters::split(QString(text + mark)).back().size() == 1;
}

bool staysApartBefore(const QString &text, QChar mark)
{
    return text.isEmpty() || GraphemeClusters::split(QString(mark + text)).front().size() == 1;
}

QString operand(const QString &text)
{
    const bool quoted = std::any_of(text.begin(), text.end(), isQuotationMark);
    QString cleaned = text.trimmed();
    cleaned.removeIf(isQuotationMark);
    bool plainWord = !quoted && !isReservedWord(cleaned);
    for (const QStringView character : GraphemeClusters::split(cleaned)) {
        if (!plainWord)
            break;
        plainWord = UserCharacters::isLetterOrNumber(character) || character == QLatin1String("_");
    }
    if (plainWord)
        return cleaned;
    const QChar mark(u'"');
    if (!staysApartBefore(cleaned, mark))
        cleaned.prepend(QLatin1Char(' '));
    if (!staysApartAfter(cleaned, mark))
        cleaned.append(QLatin1Char(' '));
    return mark + cleaned + mark;
}

}

QString ProximityQueryBuilder::query(const QString &left, const QString &right, qint64 distance)
{
    const qint64 clamped = std::clamp<qint64>(distance, 0, SearchQueryParser::maximumNearDistance);
    QString leftOperand = operand(left);
    if (!staysApartAfter(leftOperand, QLatin1Char(' ')))
        leftOperand.append(QLatin1Char(' '));
    return leftOperand + QStringLiteral(" NEAR/") + QString::number(clamped) + QLatin1Char(' ') + operand(right);
}

bool ProximityQueryBuilder::hasWords(const QString &text)
{
    for (const QStringView character : GraphemeClusters::split(text)) {
        if (UserCharacters::isLetterOrNumber(character))
            return true;
    }
    return false;
}
