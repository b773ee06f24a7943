#pragma once

#include "Extractors/GreyImage.h"

#include <QSizeF>
#include <QString>

#include <optional>

// One page of a PDFDocument; it must not outlive its document.
class PDFPage {
public:
    virtual ~PDFPage() = default;

    int index() const { return m_index; }

    // The text layer in reading order, as pdftotext gives it without options; empty when
    // the page has none.
    virtual QString text() const = 0;
    // The media box in points.
    virtual QSizeF mediaBoxSize() const = 0;
    // The page drawn on white in 8-bit grey at 72 × scale dots per inch (rounded); nothing
    // when it cannot be drawn.
    virtual std::optional<GreyImage> render(double scale) const = 0;

protected:
    explicit PDFPage(int index)
        : m_index(index)
    {
    }
    PDFPage(const PDFPage &) = delete;
    PDFPage &operator=(const PDFPage &) = delete;

private:
    int m_index;
};
