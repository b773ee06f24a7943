#include "Query/ProximityQueryBuilder.h"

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

QString operand(const QString &text)
{
    const bool quoted = std::any_of(text.begin(), text.end(), isQuotationMark);
    QString cleaned = text.trimmed();
    cleaned.removeIf(isQuotationMark);
    bool plainWord = !quoted && !isReservedWord(cleaned);
    for (const QStringView character : UserCharacters::split(cleaned)) {
        if (!plainWord)
            break;
        plainWord = UserCharacters::isLetterOrNumber(character) || character == QLatin1String("_");
    }
    if (plainWord)
        return cleaned;
    return QLatin1Char('"') + cleaned + QLatin1Char('"');
}

}

QString ProximityQueryBuilder::query(const QString &left, const QString &right, qint64 distance)
{
    const qint64 clamped = std::clamp<qint64>(distance, 0, SearchQueryParser::maximumNearDistance);
    return operand(left) + QStringLiteral(" NEAR/") + QString::number(clamped) + QLatin1Char(' ') + operand(right);
}

bool ProximityQueryBuilder::hasWords(const QString &text)
{
    for (const QStringView character : UserCharacters::split(text)) {
        if (UserCharacters::isLetterOrNumber(character))
            return true;
    }
    return false;
}
