/*
 * Turns a search result's fields into the strings its cells show. Every function is a pure
 * conversion from its arguments, so the results depend only on the row or the values passed in.
 * folderLine and pathColumn share folderOf for files and differ only in what a message shows.
 */
#include "App/Views/Results/ResultRowText.h"

#include "Model/LocalizedDateText.h"

#include <QDir>
#include <QLocale>
#include <QRegularExpression>

namespace ResultRowText {

std::optional<QString> contextLine(const SearchResult &row, SearchMode mode)
{
    // A match reason is used only in AI mode and only when it is non-empty; otherwise the snippet
    // is used.
    if (row.matchReason && mode == SearchMode::ai && !row.matchReason->isEmpty())
        return *row.matchReason;
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    QString text = row.snippet;
    // NULs become spaces first so the whitespace pass folds them in too: "a\0\n  b " becomes "a
    // b".
    text.replace(QChar(u'\0'), QChar(u' '));
    text.replace(whiteSpace, QStringLiteral(" "));
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString matchedTermsBadge(const QStringList &terms)
{
    if (terms.isEmpty())
        return {};
    if (terms.size() == 1)
        return terms.first();
    // The first term is used in the order given, with no sorting: ["pdf","tax","2023"] gives "pdf
    // +2".
    return terms.first() + QStringLiteral(" +") + QString::number(terms.size() - 1);
}

namespace {

// The folder of a path as a file URL's parent reads: "/" for a file at the top.
QString folderOf(const QString &path)
{
    // Starting at -2 skips a trailing slash, so "/a/b/" finds index 2 and gives "/a". "/x.txt"
    // gives slash 0, and "x.txt" gives -1; both return "/".
    const qsizetype slash = path.lastIndexOf(u'/', path.endsWith(u'/') ? -2 : -1);
    if (slash <= 0)
        return QStringLiteral("/");
    return path.left(slash);
}

}

QString folderLine(const SearchResult &row)
{
    if (row.sourceType == SearchSourceType::email)
        return QStringLiteral("Cached email");
    return folderOf(row.path);
}

QString pathColumn(const SearchResult &row)
{
    if (row.sourceType == SearchSourceType::email)
        return row.path;
    return folderOf(row.path);
}

QString size(qint64 bytes)
{
    // This uses one decimal, SI powers of 1000 and the current locale's formatting.
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString dateTime(double secondsSince1970)
{
    return LocalizedDateText::text(secondsSince1970, LocalizedDateText::DateStyle::medium,
                                   LocalizedDateText::TimeStyle::hoursAndMinutes);
}

std::optional<QString> author(const std::optional<QString> &author)
{
    if (!author)
        return std::nullopt;
    const QString trimmed = author->trimmed();
    // An author made only of whitespace counts as no author.
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

}
