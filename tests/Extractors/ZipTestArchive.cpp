/*
 * Builds ZIP archives in memory, byte by byte, for the reader tests. For each Entry it writes the
 * local sections in order, then the central directory records, then one end record. Each record's
 * fields come from the Entry, and the end record's fields from EndRecord, so a test can set a
 * wrong size, offset, count, method or flag on purpose. stored and deflated fill in consistent
 * Entries, and rawDeflate produces the method-8 payload.
 */
#include "ZipTestArchive.h"

#include <zlib.h>

#include <stdexcept>

namespace ZipTestArchive {
namespace {

void put16(QByteArray &out, quint16 value)
{
    // Little-endian, low byte first, as every ZIP field is stored.
    out.append(char(value & 0xFF)).append(char(value >> 8));
}

void put32(QByteArray &out, quint32 value)
{
    put16(out, quint16(value & 0xFFFF));
    put16(out, quint16(value >> 16));
}

quint32 checksum(const QByteArray &content)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef *>(content.constData()), uInt(content.size())));
}

}

QByteArray rawDeflate(const QByteArray &content)
{
    z_stream stream{};
    // A negative window size makes zlib write raw deflate with no zlib header or trailer, which is
    // the form ZIP method 8 holds.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // The buffer is deflateBound in size, so a single deflate call with Z_FINISH has room for the
    // whole stream.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(content.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(content.constData()));
    stream.avail_in = uInt(content.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int status = deflate(&stream, Z_FINISH);
    // Shrinks the buffer from its bound to the bytes actually written.
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        throw std::runtime_error("deflate did not finish");
    return out;
}

Entry stored(const QByteArray &name, const QByteArray &content)
{
    // Method 0 with no flags: the data is the content itself, so both sizes are equal.
    return {name, content, 0, 0, checksum(content), quint32(content.size()), quint32(content.size()), std::nullopt, {}};
}

Entry deflated(const QByteArray &name, const QByteArray &content)
{
    const QByteArray data = rawDeflate(content);
    // The CRC and uncompressed size describe the content, while the compressed size describes the
    // deflated bytes.
    return {name, data, 8, 0, checksum(content), quint32(data.size()), quint32(content.size()), std::nullopt, {}};
}

QByteArray build(const std::vector<Entry> &entries, const EndRecord &end)
{
    QByteArray archive;
    std::vector<quint32> offsets;
    for (const Entry &entry : entries) {
        // Remembers where this local header starts, for the central record to point at unless the
        // Entry gives its own offset.
        offsets.push_back(quint32(archive.size()));
        put32(archive, 0x04034B50);
        put16(archive, 20);
        put16(archive, entry.flags);
        put16(archive, entry.method);
        // Modification time and date are both written as zero.
        put32(archive, 0);
        put32(archive, entry.crc32);
        put32(archive, entry.compressedSize);
        put32(archive, entry.uncompressedSize);
        put16(archive, quint16(entry.name.size()));
        // Each local section is 30 bytes plus name, extra and data, so a one-byte name with one
        // byte of data takes 32 bytes.
        put16(archive, quint16(entry.localExtra.size()));
        archive.append(entry.name).append(entry.localExtra).append(entry.data);
    }
    const quint32 directoryStart = quint32(archive.size());
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const Entry &entry = entries[index];
        put32(archive, 0x02014B50);
        put16(archive, 20);
        put16(archive, 20);
        put16(archive, entry.flags);
        put16(archive, entry.method);
        put32(archive, 0);
        put32(archive, entry.crc32);
        put32(archive, entry.compressedSize);
        put32(archive, entry.uncompressedSize);
        put16(archive, quint16(entry.name.size()));
        // The central record carries no extra field or comment, so it is 46 bytes plus the name:
        // 47 bytes for a one-byte name.
        put16(archive, 0);
        put16(archive, 0);
        put16(archive, 0);
        put16(archive, 0);
        put32(archive, 0);
        put32(archive, entry.localHeaderOffset.value_or(offsets[index]));
        archive.append(entry.name);
    }
    const quint32 directorySize = quint32(archive.size()) - directoryStart;
    put32(archive, 0x06054B50);
    put16(archive, 0);
    put16(archive, 0);
    // The same count goes into both the this-disk and total entry fields.
    const quint16 count = end.entryCount.value_or(quint16(entries.size()));
    put16(archive, count);
    put16(archive, count);
    put32(archive, directorySize);
    put32(archive, end.directoryOffset.value_or(directoryStart));
    put16(archive, quint16(end.comment.size()));
    archive.append(end.comment);
    return archive;
}

}
