#pragma once

#include <QSizeF>
#include <QString>

#include <memory>

class QImage;
class PDFDocument;
namespace poppler {
class page;
}

// One page of a PDFDocument; it must not outlive its document.
class PDFPage {
public:
    PDFPage(std::unique_ptr<poppler::page> page, int index, const PDFDocument &document);
    ~PDFPage();
    PDFPage(const PDFPage &) = delete;
    PDFPage &operator=(const PDFPage &) = delete;

    int index() const { return m_index; }

    // The text layer in reading order, as pdftotext gives it without options; empty when
    // the page has none.
    QString text() const;
    // The media box in points.
    QSizeF mediaBoxSize() const;
    // The page drawn on white in 8-bit grey at 72 × scale dots per inch; a null image when
    // it cannot be drawn.
    QImage render(double scale) const;
    // Whether the page's own Resources dictionary names at least one external object
    // (image or form). Inherited resources do not count, and a page whose dictionaries
    // cannot be read has none.
    bool hasImageContent() const;

private:
    std::unique_ptr<poppler::page> m_page;
    int m_index;
    const PDFDocument &m_document;
};
