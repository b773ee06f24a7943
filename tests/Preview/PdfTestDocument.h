#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

// A PDF the tests write with QPdfWriter, one entry per page: lines of text, or a page that is
// only a picture (no text layer), or a page filled with one colour.
struct PdfTestPage {
    QStringList lines;
    bool imageOnly = false;
    QColor fill = Qt::white;
};

namespace PdfTestDocument {

// US Letter pages, 72 dots per inch so that a position on the page is in points: line i
// has its baseline at firstBaseline + i * lineSpacing, starting leftMargin from the left.
inline constexpr double leftMargin = 72;
inline constexpr double firstBaseline = 100;
inline constexpr double lineSpacing = 24;
inline constexpr int pointSize = 12;

void write(const QString &path, const QList<PdfTestPage> &pages);

}
