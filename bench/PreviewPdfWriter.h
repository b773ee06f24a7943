#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Writes the PDFs the preview's bench and tour show, with QPdfWriter: US Letter pages of
// 11-point lines, and pages that are only a scanned-looking picture without any text.
struct PreviewPdfPage {
    QStringList lines;
    bool scanned = false;
};

namespace PreviewPdfWriter {

bool write(const QString &path, const QList<PreviewPdfPage> &pages);

// Lease-like prose cut into lines of about ninety characters, linesPerPage to a page.
QList<PreviewPdfPage> prosePages(int pageCount, int linesPerPage, quint32 seed);

}
