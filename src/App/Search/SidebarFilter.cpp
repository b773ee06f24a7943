/*
 * Backs each sidebar filter with fixed data: an identifier, title, panel title and icon for each
 * plain case, and a file-type list for each type group. The titles are marked with
 * QT_TRANSLATE_NOOP and translated when read, in the SidebarFilter context. A location filter
 * answers from its path instead: it matches rows by path containment, shows a count of 0, and
 * falls back to all when its location is no longer indexed.
 */
#include "App/Search/SidebarFilter.h"

#include "Model/IndexRoot.h"
#include "Model/PathCanonicalizer.h"
#include "Model/SearchResult.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

struct CaseTexts {
    const char *id;
    const char *title;
    const char *panelTitle;
    const char *systemImage;
};

// The root case falls through to the last return; for a location only systemImage reads it, since
// the other accessors answer from the path first.
CaseTexts textsOf(SidebarFilter::Kind kind)
{
    switch (kind) {
    case SidebarFilter::Kind::root:
        break;
    case SidebarFilter::Kind::all:
        return {"all", QT_TRANSLATE_NOOP("SidebarFilter", "All Items"),
                QT_TRANSLATE_NOOP("SidebarFilter", "All indexed items"), "tray.full"};
    case SidebarFilter::Kind::email:
        return {"email", QT_TRANSLATE_NOOP("SidebarFilter", "Email"),
                QT_TRANSLATE_NOOP("SidebarFilter", "Email messages"), "envelope"};
    case SidebarFilter::Kind::pdf:
        return {"pdf", QT_TRANSLATE_NOOP("SidebarFilter", "PDF Documents"),
                QT_TRANSLATE_NOOP("SidebarFilter", "PDF documents"), "doc.richtext"};
    case SidebarFilter::Kind::word:
        return {"word", QT_TRANSLATE_NOOP("SidebarFilter", "Word Files"),
                QT_TRANSLATE_NOOP("SidebarFilter", "Word documents"), "doc.text"};
    case SidebarFilter::Kind::wordPerfect:
        return {"wordPerfect", QT_TRANSLATE_NOOP("SidebarFilter", "WordPerfect"),
                QT_TRANSLATE_NOOP("SidebarFilter", "WordPerfect documents"), "doc.plaintext"};
    case SidebarFilter::Kind::plainText:
        return {"plainText", QT_TRANSLATE_NOOP("SidebarFilter", "Plain Text"),
                QT_TRANSLATE_NOOP("SidebarFilter", "Plain text files"), "doc.text.fill"};
    case SidebarFilter::Kind::sourceCode:
        return {"sourceCode", QT_TRANSLATE_NOOP("SidebarFilter", "Source Code"),
                QT_TRANSLATE_NOOP("SidebarFilter", "Source code files"), "chevron.left.forwardslash.chevron.right"};
    case SidebarFilter::Kind::spreadsheet:
        return {"spreadsheet", QT_TRANSLATE_NOOP("SidebarFilter", "Spreadsheets"),
                QT_TRANSLATE_NOOP("SidebarFilter", "Spreadsheets"), "tablecells"};
    case SidebarFilter::Kind::presentation:
        return {"presentation", QT_TRANSLATE_NOOP("SidebarFilter", "Presentations"),
                QT_TRANSLATE_NOOP("SidebarFilter", "Presentations"), "rectangle.on.rectangle"};
    case SidebarFilter::Kind::rtfHtml:
        return {"rtfHtml", QT_TRANSLATE_NOOP("SidebarFilter", "RTF & HTML"),
                QT_TRANSLATE_NOOP("SidebarFilter", "RTF & HTML files"), "doc.text.image"};
    }
    return {"", "", "", "folder"};
}

// Looks the marked text up at call time, so titles follow the current language.
QString translated(const char *text)
{
    return QCoreApplication::translate("SidebarFilter", text);
}

}

SidebarFilter SidebarFilter::root(QString path)
{
    SidebarFilter filter;
    // Set here directly, because the Kind constructor turns root into all.
    filter.m_kind = Kind::root;
    filter.m_rootPath = std::move(path);
    return filter;
}

QList<SidebarFilter> SidebarFilter::allCases()
{
    // Each Kind becomes a filter through the implicit constructor.
    return {Kind::all,       Kind::email,      Kind::pdf,         Kind::word,         Kind::wordPerfect,
            Kind::plainText, Kind::sourceCode, Kind::spreadsheet, Kind::presentation, Kind::rtfHtml};
}

std::optional<QString> SidebarFilter::rootPath() const
{
    if (m_kind != Kind::root)
        return std::nullopt;
    return m_rootPath;
}

QString SidebarFilter::id() const
{
    if (m_kind == Kind::root)
        return m_rootPath;
    return QString::fromLatin1(textsOf(m_kind).id);
}

QString SidebarFilter::title() const
{
    if (m_kind == Kind::root)
        return lastPathComponent(m_rootPath);
    return translated(textsOf(m_kind).title);
}

QString SidebarFilter::panelTitle() const
{
    // For a location stored as "/data/Reports/" this gives "Files in Reports".
    if (m_kind == Kind::root)
        return QCoreApplication::translate("SidebarFilter", "Files in %1").arg(lastPathComponent(m_rootPath));
    return translated(textsOf(m_kind).panelTitle);
}

QString SidebarFilter::systemImage() const
{
    return QString::fromLatin1(textsOf(m_kind).systemImage);
}

QStringList SidebarFilter::allowedFileTypes() const
{
    // The groups kept as sets hand out their types in code-point order (e-mail,
    // spreadsheets, presentations); the others keep their listed order.
    switch (m_kind) {
    case Kind::root:
    case Kind::all:
        return {};
    case Kind::email:
        return {QStringLiteral("eml"), QStringLiteral("emlx"), QStringLiteral("olk15message")};
    case Kind::pdf:
        return {QStringLiteral("pdf")};
    case Kind::word:
        return {QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("pages"), QStringLiteral("odt")};
    case Kind::wordPerfect:
        return {QStringLiteral("wpd")};
    case Kind::plainText:
        return {QStringLiteral("txt"), QStringLiteral("md"), QStringLiteral("csv"), QStringLiteral("log")};
    case Kind::sourceCode:
        return {QStringLiteral("swift"), QStringLiteral("py"),  QStringLiteral("js"),   QStringLiteral("ts"),
                QStringLiteral("json"),  QStringLiteral("xml"), QStringLiteral("yaml"), QStringLiteral("yml")};
    case Kind::spreadsheet:
        return {QStringLiteral("numbers"), QStringLiteral("ods"), QStringLiteral("xls"), QStringLiteral("xlsx")};
    case Kind::presentation:
        return {QStringLiteral("key"), QStringLiteral("odp"), QStringLiteral("ppt"), QStringLiteral("pptx")};
    case Kind::rtfHtml:
        return {QStringLiteral("rtf"), QStringLiteral("rtfd"), QStringLiteral("html"), QStringLiteral("htm")};
    }
    return {};
}

bool SidebarFilter::matches(const SearchResult &result) const
{
    // Mail is tested first, so a message's path or type never places it under a location or a type
    // group.
    if (result.sourceType == SearchSourceType::email)
        return m_kind == Kind::all || m_kind == Kind::email;
    switch (m_kind) {
    case Kind::all:
        return true;
    case Kind::root:
        return PathCanonicalizer::contains(result.path, m_rootPath);
    default:
        // Stored types may be in any case, so they are lowered to meet the lower-case lists.
        return allowedFileTypes().contains(result.fileType.toLower());
    }
}

qint64 SidebarFilter::facetCount(const QHash<QString, qint64> &fileTypeCounts, qint64 emailCount) const
{
    qint64 count = 0;
    switch (m_kind) {
    case Kind::root:
        return 0;
    case Kind::all:
        // The all case sums every entry in the map, whatever types it holds, and adds the mail
        // count.
        for (const qint64 value : fileTypeCounts)
            count += value;
        return count + emailCount;
    case Kind::email:
        // The email case starts from the mail count and then also adds files of its mail types;
        // {"EML": 2} with 5 messages gives 7.
        count = emailCount;
        break;
    default:
        break;
    }
    for (const QString &type : allowedFileTypes())
        count += fileTypeCounts.value(type.toUpper());
    return count;
}

SidebarFilter SidebarFilter::reconciled(const QList<IndexRoot> &roots) const
{
    if (m_kind != Kind::root)
        return *this;
    // Paths are compared as exact strings, so a path that differs only by a trailing slash counts
    // as gone.
    const bool present
        = std::any_of(roots.begin(), roots.end(), [this](const IndexRoot &root) { return root.path == m_rootPath; });
    return present ? *this : SidebarFilter(Kind::all);
}

QString SidebarFilter::lastPathComponent(const QString &path)
{
    QStringView trimmed(path);
    // Trailing slashes are dropped, but one character always stays: "/a/b//" becomes "/a/b" and
    // gives "b", while "///" becomes "/".
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    if (trimmed == u"/")
        return QStringLiteral("/");
    // With no slash, lastIndexOf gives -1, so the whole text comes back; "notes" gives "notes".
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1).toString();
}

size_t qHash(const SidebarFilter &filter, size_t seed) noexcept
{
    if (const std::optional<QString> path = filter.rootPath())
        return qHashMulti(seed, 10, *path);
    return qHashMulti(seed, int(filter.kind()) - int(SidebarFilter::Kind::all));
}
