#pragma once

#include "Model/SearchMode.h"
#include "Model/SearchResult.h"

#include <QString>
#include <QStringList>

#include <optional>

// The texts of a result row, as its cells show them.
namespace ResultRowText {

// The third line of the name cell: an AI match's reason, else the snippet on one line with
// single spaces; none when that leaves nothing.
std::optional<QString> contextLine(const SearchResult &row, SearchMode mode);
// The AI badge of matched terms: the only term, or the first, " +" and how many more.
QString matchedTermsBadge(const QStringList &terms);
// Line 2 of the name cell: "Cached email" for a message, else the file's folder.
QString folderLine(const SearchResult &row);
// The Path column: a message's path as it stands, else the file's folder.
QString pathColumn(const SearchResult &row);
// The Size column: the byte count in the desktop's units.
QString size(qint64 bytes);
// Date and time with the month abbreviated and the short time, in the person's locale.
QString dateTime(double secondsSince1970);
// The Author cell's text; none when there is no author worth showing (the cell then
// shows a faint dash).
std::optional<QString> author(const std::optional<QString> &author);

// What stands in a metadata cell that has nothing to show.
inline const QString missingMetadata = QStringLiteral("\u2014");

}
