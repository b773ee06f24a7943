#pragma once

#include <QByteArray>

// An 8-bit grey picture, as the PDF module draws a page for text recognition: `height`
// rows of `width` pixels, one byte each, every row starting `bytesPerLine` bytes after the
// one before. Unlike QImage it needs nothing of Qt Gui, so the PDF module loads without it.
struct GreyImage {
    int width = 0;
    int height = 0;
    qsizetype bytesPerLine = 0;
    int dotsPerInch = 0;
    QByteArray pixels;
};
