#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

// Builds ZIP archives byte by byte for tests, honest or hostile: every field the reader
// looks at can be set to a lie.
namespace ZipTestArchive {

struct Entry {
    QByteArray name;
    // The bytes written after the local header: the content itself, or its raw DEFLATE
    // stream for method 8.
    QByteArray data;
    quint16 method = 0;
    quint16 flags = 0;
    quint32 crc32 = 0;
    quint32 compressedSize = 0;
    quint32 uncompressedSize = 0;
    // Where the central record says the local header is; by default where it is.
    std::optional<quint32> localHeaderOffset;
    // An extra field in the local header only, which moves the data while the central
    // record does not say so.
    QByteArray localExtra;
};

struct EndRecord {
    std::optional<quint16> entryCount;
    std::optional<quint32> directoryOffset;
    QByteArray comment;
};

QByteArray rawDeflate(const QByteArray &content);

// Honest entries: sizes and CRC-32 match the content.
Entry stored(const QByteArray &name, const QByteArray &content);
Entry deflated(const QByteArray &name, const QByteArray &content);

// Local headers and data in order, then the central directory, then the end record.
QByteArray build(const std::vector<Entry> &entries, const EndRecord &end = {});

}
