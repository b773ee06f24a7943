#pragma once

#include "Model/SearchResult.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The displayed result rows as comma-separated text: the header "Name,Type,Size,Date
// Modified,Path", then one line per row in display order, every line ended by a line feed.
// Name, Size, Date Modified and Path stand in double quotes with inner quotes doubled; the
// type stands bare unless it holds a comma, a quote or a line break, which would otherwise
// shift the columns of that line.
namespace ResultsCSV {

inline const QString defaultFileName = QStringLiteral("marovi-results.csv");
inline const QString header = QStringLiteral("Name,Type,Size,Date Modified,Path");

struct Formats {
    std::function<QString(qint64 bytes)> size;
    std::function<QString(double secondsSince1970)> date;

    // The desktop's units for sizes; the locale's medium date and short time in the local
    // time zone.
    static Formats standard();
};

QString text(const QList<SearchResult> &rows, const Formats &formats = Formats::standard());

// The field in double quotes, every quote inside doubled.
QString quoted(const QString &field);
// The field as it stands when nothing in it can break the line; quoted otherwise.
QString quotedWhenNeeded(const QString &field);

// Writes the text as UTF-8 to a temporary file beside `path` that then replaces it, so a
// failure leaves whatever was at `path` untouched. Returns the failure's description.
std::optional<QString> write(const QString &path, const QString &text);

}
