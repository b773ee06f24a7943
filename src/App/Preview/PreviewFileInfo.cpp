/*
 * Turns a search result and its metadata summary into the short texts of the preview header and
 * the multi-line text for copying. counted, structureLabel and the date and size formatters each
 * produce a single value. detailItems picks the optional facts in a fixed order, and copyableInfo
 * reuses both, leaving the path out of detailItems so it can write it last itself.
 */
#include "App/Preview/PreviewFileInfo.h"

#include "Model/LocalizedDateText.h"

#include <QLocale>
#include <QStringList>

namespace PreviewFileInfo {

namespace {

// Returns the singular text exactly as written for a count of 1, otherwise the number and the
// plural word: 0 gives "0 pages", 12 gives "12 slides".
QString counted(qint64 count, const char *one, const char *many)
{
    if (count == 1)
        return QString::fromLatin1(one);
    return QString::number(count) + QLatin1Char(' ') + QString::fromLatin1(many);
}

}

QString formattedSize(qint64 size)
{
    // One decimal in 1000-based units: 1234567 bytes becomes "1.2 MB" in an English locale.
    return QLocale().formattedDataSize(size, 1, QLocale::DataSizeSIFormat);
}

QString formattedLongDate(double secondsSince1970)
{
    return LocalizedDateText::text(secondsSince1970, LocalizedDateText::DateStyle::wide,
                                   LocalizedDateText::TimeStyle::hoursAndMinutes);
}

QString formattedAbbreviatedDate(double secondsSince1970)
{
    return LocalizedDateText::text(secondsSince1970, LocalizedDateText::DateStyle::medium,
                                   LocalizedDateText::TimeStyle::hoursAndMinutes);
}

std::optional<QString> structureLabel(const FileMetadataSummary &metadata, std::optional<qint64> slideCount)
{
    // A slide count, even 0, wins over a page count, so a presentation is described by its slides.
    if (slideCount)
        return counted(*slideCount, "1 slide", "slides");
    if (metadata.pageCount)
        return counted(*metadata.pageCount, "1 page", "pages");
    return std::nullopt;
}

QList<PreviewFileDetailItem> detailItems(const SearchResult &result, const FileMetadataSummary &metadata,
                                         bool includePath)
{
    QList<PreviewFileDetailItem> items;
    if (includePath)
        items.append({QStringLiteral("Path"), result.path});
    // A title equal to the file name would only repeat the header's name, so it is left out; the
    // comparison is exact and case-sensitive.
    if (metadata.title && *metadata.title != result.fileName)
        items.append({QStringLiteral("Title"), *metadata.title});
    if (metadata.subject)
        items.append({QStringLiteral("Subject"), *metadata.subject});
    if (!metadata.keywords.isEmpty())
        items.append({QStringLiteral("Keywords"), metadata.keywords.join(QStringLiteral(", "))});
    if (!metadata.finderTags.isEmpty())
        items.append({QStringLiteral("Tags"), metadata.finderTags.join(QStringLiteral(", "))});
    if (metadata.finderComment)
        items.append({QStringLiteral("Comment"), *metadata.finderComment});
    return items;
}

QString detailDisplayLabel(const QString &label)
{
    // Only "Keywords" is reworded; every other label is shown as stored.
    return label == u"Keywords" ? QStringLiteral("Document keywords") : label;
}

QString detailHelpText(const QString &label)
{
    return label == u"Keywords" ? QStringLiteral("Descriptive keywords stored with this file and reported by the "
                                                 "file system.")
                                : label;
}

QString copyableInfo(const SearchResult &result, const FileMetadataSummary &metadata,
                     std::optional<qint64> slideCount)
{
    QStringList lines;
    lines.append(QStringLiteral("Name: ") + result.fileName);
    lines.append(QStringLiteral("Type: ") + result.fileType.toUpper());
    // An empty kind string is treated like no kind, so no bare "Kind: " line is written.
    if (metadata.kind && !metadata.kind->isEmpty())
        lines.append(QStringLiteral("Kind: ") + *metadata.kind);
    lines.append(QStringLiteral("Size: ") + formattedSize(result.size));
    lines.append(QStringLiteral("Modified: ") + formattedLongDate(result.modifiedAt));
    if (metadata.createdAt)
        lines.append(QStringLiteral("Created: ") + formattedLongDate(*metadata.createdAt));
    if (metadata.lastOpenedAt)
        lines.append(QStringLiteral("Last Opened: ") + formattedLongDate(*metadata.lastOpenedAt));
    if (metadata.author)
        lines.append(QStringLiteral("Author: ") + *metadata.author);
    if (const std::optional<QString> structure = structureLabel(metadata, slideCount))
        lines.append(QStringLiteral("Structure: ") + *structure);
    // Labels here are the stored ones ("Keywords", not the display wording), and includePath is
    // false because the path is written as the last line below.
    for (const PreviewFileDetailItem &item : detailItems(result, metadata, false))
        lines.append(item.label + QStringLiteral(": ") + item.value);
    lines.append(QStringLiteral("Path: ") + result.path);
    return lines.join(QLatin1Char('\n'));
}

}
