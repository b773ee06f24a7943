/*
 * Gives each file-type group its stored text, its settings label, its extension set and the line
 * describing that set. The extension sets are built once in a function-local static table indexed
 * by the enumerator's value, and the images group takes its set from imageFileExtensions instead.
 * fromString walks allFileTypeGroups and compares against toString, so it accepts exactly the
 * texts that toString produces.
 */
#include "Model/FileTypeGroup.h"

#include "Model/ImageFileExtensions.h"

#include <QStringList>

#include <algorithm>

namespace {

// Builds a set from UTF-16 literals; an extension listed twice collapses to one entry.
QSet<QString> setOf(std::initializer_list<const char16_t *> extensions)
{
    QSet<QString> set;
    for (const char16_t *extension : extensions)
        set.insert(QString::fromUtf16(extension));
    return set;
}

}

QString toString(FileTypeGroup group)
{
    switch (group) {
    case FileTypeGroup::documents:
        return QStringLiteral("documents");
    case FileTypeGroup::plainText:
        return QStringLiteral("plainText");
    case FileTypeGroup::sourceCode:
        return QStringLiteral("sourceCode");
    case FileTypeGroup::spreadsheet:
        return QStringLiteral("spreadsheet");
    case FileTypeGroup::presentation:
        return QStringLiteral("presentation");
    case FileTypeGroup::rtfHtml:
        return QStringLiteral("rtfHtml");
    case FileTypeGroup::email:
        return QStringLiteral("email");
    case FileTypeGroup::images:
        return QStringLiteral("images");
    }
    Q_UNREACHABLE();
    return QString();
}

template<>
std::optional<FileTypeGroup> fromString<FileTypeGroup>(QStringView text)
{
    // Matching through toString keeps both directions in step: a new group read back here needs
    // only its toString case and its entry in allFileTypeGroups.
    for (FileTypeGroup group : allFileTypeGroups) {
        if (text == toString(group))
            return group;
    }
    return std::nullopt;
}

QString title(FileTypeGroup group)
{
    switch (group) {
    case FileTypeGroup::documents:
        return QStringLiteral("Documents");
    case FileTypeGroup::plainText:
        return QStringLiteral("Plain Text");
    case FileTypeGroup::sourceCode:
        return QStringLiteral("Source Code");
    case FileTypeGroup::spreadsheet:
        return QStringLiteral("Spreadsheets");
    case FileTypeGroup::presentation:
        return QStringLiteral("Presentations");
    case FileTypeGroup::rtfHtml:
        return QStringLiteral("RTF & HTML");
    case FileTypeGroup::email:
        return QStringLiteral("Email files");
    case FileTypeGroup::images:
        return QStringLiteral("Image Text (OCR)");
    }
    Q_UNREACHABLE();
    return QString();
}

const QSet<QString> &extensions(FileTypeGroup group)
{
    // Seven sets, one for each group before images, in enumerator order, because they are looked
    // up by the enumerator's numeric value. A group inserted before images without a set here
    // would shift every later lookup by one. The table is built on the first call and shared after
    // that.
    static const std::array<QSet<QString>, 7> listed {
        setOf({u"pdf", u"doc", u"docx", u"wpd", u"pages", u"odt"}),
        setOf({u"txt", u"md", u"csv", u"log"}),
        setOf({u"swift", u"py", u"js", u"ts", u"json", u"xml", u"yaml", u"yml"}),
        setOf({u"xlsx", u"xls", u"numbers", u"ods"}),
        setOf({u"pptx", u"ppt", u"key", u"odp"}),
        setOf({u"rtf", u"rtfd", u"html", u"htm"}),
        setOf({u"olk15message", u"eml", u"emlx"}),
    };
    // Images is the eighth enumerator, value 7, outside this seven-entry table, so it must be
    // answered before the indexed lookup.
    if (group == FileTypeGroup::images)
        return imageFileExtensions();
    return listed[static_cast<std::size_t>(group)];
}

QString subtitle(FileTypeGroup group)
{
    if (group == FileTypeGroup::email)
        return QStringLiteral("Local EML, EMLX, and legacy OLK message files");
    // QSet has no order, so the extensions are copied out and sorted: plainText gives "csv, log,
    // md, txt".
    QStringList sorted(extensions(group).cbegin(), extensions(group).cend());
    std::sort(sorted.begin(), sorted.end());
    return sorted.join(QStringLiteral(", "));
}
