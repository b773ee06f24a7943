#include "App/Search/SidebarFilter.h"

SidebarFilter SidebarFilter::root(QString path)
{
    SidebarFilter filter;
    filter.m_kind = Kind::root;
    filter.m_rootPath = std::move(path);
    return filter;
}

std::optional<QString> SidebarFilter::rootPath() const
{
    if (m_kind != Kind::root)
        return std::nullopt;
    return m_rootPath;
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
