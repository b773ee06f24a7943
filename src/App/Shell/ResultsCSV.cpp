/*
 * Turns result rows into CSV text field by field with two quoting helpers. It saves text through a
 * QSaveFile, so the target changes only on commit.
 */
#include "App/Shell/ResultsCSV.h"

#include "App/Views/Results/ResultRowText.h"
#include "Model/LocalizedDateText.h"

#include <QSaveFile>

namespace ResultsCSV {

Formats Formats::standard()
{
    return {&ResultRowText::size, &LocalizedDateText::mediumDateShortTime};
}

QString quoted(const QString &field)
{
    QString escaped = field;
    // For example, a"b becomes "a""b" once it is wrapped.
    escaped.replace(u'"', QStringLiteral("\"\""));
    return u'"' + escaped + u'"';
}

QString quotedWhenNeeded(const QString &field)
{
    for (const QChar character : field) {
        if (character == u',' || character == u'"' || character == u'\r' || character == u'\n')
            return quoted(field);
    }
    return field;
}

QString text(const QList<SearchResult> &rows, const Formats &formats)
{
    QString csv = header + u'\n';
    for (const SearchResult &row : rows) {
        // A type such as pdf stays bare, while a type holding a comma, like a,b, comes out as
        // "a,b".
        csv += quoted(row.fileName) + u',' + quotedWhenNeeded(row.fileType) + u',' + quoted(formats.size(row.size))
               + u',' + quoted(formats.date(row.modifiedAt)) + u',' + quoted(row.path) + u'\n';
    }
    return csv;
}

std::optional<QString> write(const QString &path, const QString &text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        // The error is taken first; cancelWriting then keeps the half-written temporary file from
        // ever replacing the target.
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

}
