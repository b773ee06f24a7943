#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>

// Writes TIFF files byte by byte for tests and fixtures: little-endian, one 8-bit grey
// page per image, each page's pixels Deflate-compressed in one strip, its resolution taken
// from the image's dots per meter. Qt writes only single-page TIFFs, and a page may need
// to declare a size that its pixels do not have.
namespace TiffTestImage {

struct Page {
    QImage image;
    // The size the page's header declares; the image's own size when empty.
    QSize declaredSize;
    // TIFF orientation: 1 upright, 6 stored turned 90 degrees anticlockwise (a viewer
    // turns it clockwise), and so on.
    quint16 orientation = 1;
};

QByteArray write(const QList<Page> &pages);

}
