#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>

// Pages "scanned" from known text, for OCR fixtures and accuracy checks: the text is
// drawn as pixels only, so a PDF made from the image has no text layer at all.
namespace ScannedTextPage {

// White page of the given size in inches at dotsPerInch, the text word-wrapped in black
// type of pointSize points inside one-inch margins (half an inch on small pages). Needs a
// QGuiApplication.
QImage render(const QString &text, QSizeF inches, int dotsPerInch, qreal pointSize = 12,
              const QString &family = QStringLiteral("DejaVu Serif"));

// Writes a PDF with one page per image, each image filling a page of its own size at its
// dots per inch. Returns false when the file cannot be written.
bool writePDF(const QString &path, const QList<QImage> &pages);

}
