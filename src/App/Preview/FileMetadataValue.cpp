/*
 * Turns the loosely typed values the document readers give into the shapes a summary holds:
 * trimmed text, lists and integers, each absent when the value does not fit.
 */
#include "App/Preview/FileMetadataValue.h"

#include <QSet>

#include <charconv>

namespace FileMetadataValueRules {

std::optional<QString> nonEmptyText(const FileMetadataValue &value)
{
    const QString *text = std::get_if<QString>(&value);
    if (!text)
        return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<QString> firstNonEmptyText(const FileMetadataValue &value)
{
    // From a list the first entry with visible text wins, so ["  ", "Ann"] gives "Ann".
    if (const QStringList *list = std::get_if<QStringList>(&value)) {
        for (const QString &entry : *list) {
            if (std::optional<QString> text = nonEmptyText(entry))
                return text;
        }
        return std::nullopt;
    }
    return nonEmptyText(value);
}

QStringList textList(const FileMetadataValue &value)
{
    if (const QStringList *list = std::get_if<QStringList>(&value))
        return *list;
    // A single text becomes a one-entry list; anything else becomes an empty list.
    if (const QString *text = std::get_if<QString>(&value))
        return {*text};
    return {};
}

std::optional<qint64> integer(const FileMetadataValue &value)
{
    if (const qint64 *number = std::get_if<qint64>(&value))
        return *number;
    const QString *text = std::get_if<QString>(&value);
    if (!text || text->isEmpty())
        return std::nullopt;
    // Latin-1 and UTF-8 bytes agree only for ASCII text, so any other character ends the parse.
    QByteArray digits = text->toLatin1();
    if (digits != text->toUtf8())
        return std::nullopt;
    // from_chars takes a minus sign but not a plus sign.
    const char *begin = digits.constBegin();
    const char *end = digits.constEnd();
    // A plus followed by nothing or by a minus is refused, so "+-5" never reaches from_chars as
    // -5.
    if (*begin == '+') {
        ++begin;
        if (begin == end || *begin == '-')
            return std::nullopt;
    }
    qint64 parsed = 0;
    const auto [stop, error] = std::from_chars(begin, end, parsed);
    // Leading or trailing characters, or a number beyond qint64, reject the whole text: " 12" and
    // "12 pages" give nothing.
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return parsed;
}

QStringList orderedUnique(const QStringList &entries)
{
    QStringList unique;
    QSet<QString> seen;
    for (const QString &entry : entries) {
        const QString trimmed = entry.trimmed();
        if (trimmed.isEmpty())
            continue;
        // Duplicates are compared ignoring case, but the first spelling seen is kept: "Tax" then
        // "tax " gives only "Tax".
        const QString folded = trimmed.toLower();
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        unique.append(trimmed);
    }
    return unique;
}

}
