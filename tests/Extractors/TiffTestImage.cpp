/*
 * Builds a little-endian, multi-page TIFF in memory for tests. Each page is converted to 8-bit
 * grey and deflated into a single strip. The strip is followed by the page's resolution rationals
 * and then its image file directory. The four-byte next-directory slot, in the header or in the
 * previous directory, is patched to point at each new directory, and the last slot stays zero to
 * end the chain. Offsets are stored as 32-bit file positions, so the file must stay below 4 GiB.
 */
#include "TiffTestImage.h"

#include <QtEndian>

#include <zlib.h>

#include <vector>

namespace TiffTestImage {

namespace {

enum FieldType : quint16 { shortType = 3, longType = 4, rationalType = 5 };

// One directory entry with a count of one: value holds the datum itself for SHORT and LONG, and a
// file offset for RATIONAL.
struct Field {
    quint16 tag;
    quint16 type;
    quint32 value;
};

void appendShort(QByteArray &bytes, quint16 value)
{
    const quint16 little = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char *>(&little), sizeof little);
}

void appendLong(QByteArray &bytes, quint32 value)
{
    const quint32 little = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char *>(&little), sizeof little);
}

void setLong(QByteArray &bytes, qsizetype at, quint32 value)
{
    // Overwrites four bytes already present at position at; used to patch an offset once its
    // target's position is known.
    qToLittleEndian(value, bytes.data() + at);
}

QByteArray deflated(const QImage &grey)
{
    QByteArray rows;
    // Copies only width bytes per row, because QImage pads each scan line to four bytes: a
    // 10-pixel grey row takes 12, and that padding must stay out of the strip.
    for (int row = 0; row < grey.height(); ++row)
        rows.append(reinterpret_cast<const char *>(grey.constScanLine(row)), grey.width());
    // compressBound is zlib's worst case, so one compress2 call fits, and size then holds the real
    // length.
    uLongf size = compressBound(uLong(rows.size()));
    QByteArray compressed(qsizetype(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef *>(compressed.data()), &size, reinterpret_cast<const Bytef *>(rows.constData()),
              uLong(rows.size()), Z_BEST_COMPRESSION);
    compressed.truncate(qsizetype(size));
    return compressed;
}

}

QByteArray write(const QList<Page> &pages)
{
    // "II" marks little-endian order and 42 identifies TIFF. The next four bytes hold the first
    // directory's offset, zero until a page is written, so an empty list gives a header with no
    // directory.
    QByteArray bytes("II");
    appendShort(bytes, 42);
    qsizetype nextIFDField = bytes.size();
    appendLong(bytes, 0);
    for (const Page &page : pages) {
        const QImage grey = page.image.convertToFormat(QImage::Format_Grayscale8);
        // declaredSize only changes the header's width, height and rows per strip; the strip
        // always holds the converted image's own pixels.
        const QSize declared = page.declaredSize.isEmpty() ? grey.size() : page.declaredSize;
        const QByteArray strip = deflated(grey);
        const quint32 stripOffset = quint32(bytes.size());
        bytes.append(strip);
        // The pad byte keeps the resolution data and the directory after it at even offsets, as
        // TIFF requires.
        if (bytes.size() % 2)
            bytes.append('\0');
        const quint32 resolutionOffset = quint32(bytes.size());
        // Both axes use the X density: 3,780 dots per meter gives 3,780 × 0.0254 = 96.012, rounded
        // to 96 and stored as 96/1.
        const quint32 dotsPerInch = quint32(qRound(grey.dotsPerMeterX() * 0.0254));
        appendLong(bytes, dotsPerInch);
        appendLong(bytes, 1);
        appendLong(bytes, dotsPerInch);
        appendLong(bytes, 1);

        // In ascending tag order, as TIFF requires.
        const std::vector<Field> fields {
            {256, longType, quint32(declared.width())},
            {257, longType, quint32(declared.height())},
            {258, shortType, 8},
            {259, shortType, 8}, // Adobe Deflate: a zlib stream
            {262, shortType, 1}, // black is zero
            {273, longType, stripOffset},
            {274, shortType, page.orientation},
            {277, shortType, 1},
            {278, longType, quint32(declared.height())},
            {279, longType, quint32(strip.size())},
            {282, rationalType, resolutionOffset},
            {283, rationalType, resolutionOffset + 8},
            {296, shortType, 2}, // inches
        };
        // Links the previous slot to this directory, whose position is only known now.
        setLong(bytes, nextIFDField, quint32(bytes.size()));
        appendShort(bytes, quint16(fields.size()));
        for (const Field &field : fields) {
            appendShort(bytes, field.tag);
            appendShort(bytes, field.type);
            appendLong(bytes, 1);
            // A SHORT sits in the first two bytes of the four-byte value slot, followed by zero; a
            // LONG or a rational's offset fills the whole slot.
            if (field.type == shortType) {
                appendShort(bytes, quint16(field.value));
                appendShort(bytes, 0);
            } else {
                appendLong(bytes, field.value);
            }
        }
        // Remembers this page's next-directory slot, which stays zero unless another page follows.
        nextIFDField = bytes.size();
        appendLong(bytes, 0);
    }
    return bytes;
}

}
