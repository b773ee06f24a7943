#include "Extractors/ZIPReader.h"

#include "Extractors/ZIPArchiveFile.h"
#include "Extractors/ZIPError.h"
#include "Support/LocalFileAvailability.h"

#include <QByteArrayView>

#include <zlib.h>

#include <algorithm>
#include <optional>

namespace ZIPReader {
namespace {

constexpr quint32 endRecordSignature = 0x06054B50;
constexpr quint32 centralRecordSignature = 0x02014B50;
constexpr qsizetype endRecordSize = 22;
constexpr qsizetype centralRecordSize = 46;
constexpr qsizetype localHeaderSize = 30;
// The end record plus the longest archive comment its 16-bit length field allows.
constexpr qsizetype endRecordSearchWindow = endRecordSize + 65'535;
constexpr quint16 zip64Count = 0xFFFF;
constexpr quint32 zip64Value = 0xFFFFFFFF;
constexpr quint16 methodStored = 0;
constexpr quint16 methodDeflated = 8;
// How much of the central directory or of a deflated stream one read fetches.
constexpr qint64 readChunkSize = 64 * 1024;

// Offsets are 64-bit and checked before any byte is touched, so no field read from the
// archive can make a read leave the bytes read, however it is combined with others.
std::optional<quint16> readUInt16(QByteArrayView data, qint64 offset)
{
    if (offset < 0 || offset > data.size() - 2)
        return std::nullopt;
    const auto *bytes = reinterpret_cast<const uchar *>(data.data()) + offset;
    return quint16(bytes[0] | bytes[1] << 8);
}

std::optional<quint32> readUInt32(QByteArrayView data, qint64 offset)
{
    if (offset < 0 || offset > data.size() - 4)
        return std::nullopt;
    const auto *bytes = reinterpret_cast<const uchar *>(data.data()) + offset;
    return quint32(bytes[0]) | quint32(bytes[1]) << 8 | quint32(bytes[2]) << 16 | quint32(bytes[3]) << 24;
}

// The archive's tail holds at most the search window, so every candidate in it is one.
qsizetype findEndRecord(QByteArrayView tail)
{
    for (qsizetype offset = tail.size() - endRecordSize; offset >= 0; --offset) {
        if (readUInt32(tail, offset) == endRecordSignature)
            return offset;
    }
    throw ZIPError::invalidArchive();
}

// The central directory read front to back a chunk at a time: a directory of many small
// records costs few reads, and one whose records carry long extra fields or comments
// costs no more memory than a chunk, since only headers and names are looked at.
class DirectoryReader {
public:
    explicit DirectoryReader(const ZIPArchiveFile &archive)
        : m_archive(archive)
    {
    }

    // The length bytes at offset, valid until the next call; none when they run past the
    // end of the file.
    std::optional<QByteArrayView> bytes(qint64 offset, qint64 length)
    {
        if (offset < m_start || offset + length > m_start + m_chunk.size()) {
            m_start = offset;
            m_chunk = m_archive.read(offset, std::max(length, readChunkSize));
        }
        if (offset + length > m_start + m_chunk.size())
            return std::nullopt;
        return QByteArrayView(m_chunk).sliced(offset - m_start, length);
    }

private:
    const ZIPArchiveFile &m_archive;
    qint64 m_start = 0;
    QByteArray m_chunk;
};

// Raw DEFLATE (no zlib or gzip wrapper) into a buffer of exactly the declared size. The
// declared size only bounds the output: a stream that inflates to more is cut there, and
// no more of it is read; one that ends early gives the shorter result. A stream cut short
// before its final block gives what it inflated so far, so that the part's own reader
// reports the damage; a corrupt stream, or one that inflates to nothing, gives nothing.
std::optional<QByteArray> inflated(const ZIPArchiveFile &archive, qint64 dataStart, qint64 compressedSize,
                                   qint64 expectedSize)
{
    if (expectedSize < 1)
        return QByteArray();
    if (compressedSize == 0)
        return std::nullopt;

    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return std::nullopt;
    QByteArray output(expectedSize, Qt::Uninitialized);
    // The output fits: it is bounded by maximumEntrySize.
    stream.next_out = reinterpret_cast<Bytef *>(output.data());
    stream.avail_out = static_cast<uInt>(output.size());
    int status = Z_OK;
    for (qint64 consumed = 0; status == Z_OK && stream.avail_out > 0 && consumed < compressedSize;) {
        QByteArray input = archive.read(dataStart + consumed, std::min(readChunkSize, compressedSize - consumed));
        if (input.isEmpty())
            break;
        consumed += input.size();
        stream.next_in = reinterpret_cast<Bytef *>(input.data());
        stream.avail_in = static_cast<uInt>(input.size());
        status = inflate(&stream, Z_NO_FLUSH);
    }
    const uLong produced = stream.total_out;
    inflateEnd(&stream);

    // Any other status with the loop over means the output is full or the input ran out
    // before the stream's end.
    const bool corrupt = status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR;
    if (corrupt || produced == 0)
        return std::nullopt;
    output.truncate(static_cast<qsizetype>(produced));
    return output;
}

// Each limit is checked before the entry's bytes are allocated; a hostile archive is
// refused as a whole rather than read in part.
void checkDeclaredSizes(quint32 compressedSize, quint32 uncompressedSize, qint64 &runningTotal)
{
    if (uncompressedSize > maximumEntrySize)
        throw ZIPError::declaredSizeTooLarge();
    // Compressed sizes 0 and 1 share the allowance of 1, so an empty payload cannot
    // claim an unbounded size.
    if (qint64(uncompressedSize) > std::max<qint64>(compressedSize, 1) * maximumCompressionRatio)
        throw ZIPError::declaredSizeTooLarge();
    runningTotal += uncompressedSize;
    if (runningTotal > maximumTotalSize)
        throw ZIPError::declaredSizeTooLarge();
}

bool isSafeName(const QString &name)
{
    return !name.startsWith(u'/') && !name.contains(QLatin1String("..")) && !name.contains(u'\\');
}

QString decodedName(QByteArrayView bytes)
{
    return bytes.isValidUtf8() ? QString::fromUtf8(bytes) : QString();
}

// The lengths that place the data are the local header's own, which may differ from the
// central record's.
std::optional<QByteArray> entryBytes(const ZIPArchiveFile &archive, quint32 localOffset, quint16 method,
                                     quint32 compressedSize, quint32 uncompressedSize)
{
    const std::optional<QByteArray> lengths = archive.readExactly(qint64(localOffset) + 26, 4);
    if (!lengths)
        return std::nullopt;
    const quint16 nameLength = *readUInt16(*lengths, 0);
    const quint16 extraLength = *readUInt16(*lengths, 2);
    const qint64 dataStart = qint64(localOffset) + localHeaderSize + nameLength + extraLength;
    if (dataStart + compressedSize > archive.size())
        return std::nullopt;
    switch (method) {
    case methodStored:
        // Cut at the declared size, as inflating is: the limits bound declared sizes only,
        // and many records may name the same stored data, so taking the data whole would
        // let a small archive return its own size once per record.
        return archive.readExactly(dataStart, std::min<qint64>(compressedSize, uncompressedSize));
    case methodDeflated:
        return inflated(archive, dataStart, compressedSize, uncompressedSize);
    default:
        return std::nullopt;
    }
}

}

Entries entries(const QString &path, const NamePredicate &accepts)
{
    LocalFileAvailability::requireDownloaded(path);
    const ZIPArchiveFile archive(path);
    if (archive.size() > maximumArchiveFileSize)
        throw ZIPError::declaredSizeTooLarge();
    if (archive.size() < endRecordSize)
        throw ZIPError::invalidArchive();
    const qint64 tailStart = std::max<qint64>(0, archive.size() - endRecordSearchWindow);
    const QByteArray tail = archive.read(tailStart, archive.size() - tailStart);
    const qsizetype endRecord = findEndRecord(tail);
    const quint16 entryCount = *readUInt16(tail, endRecord + 10);
    const quint32 directoryOffset = *readUInt32(tail, endRecord + 16);
    if (entryCount == zip64Count || directoryOffset == zip64Value)
        throw ZIPError::zip64Unsupported();

    Entries result;
    qint64 runningTotal = 0;
    DirectoryReader directory(archive);
    qint64 record = directoryOffset;
    for (int index = 0; index < entryCount; ++index) {
        const std::optional<QByteArrayView> header = directory.bytes(record, centralRecordSize);
        if (!header || readUInt32(*header, 0) != centralRecordSignature)
            break;
        const quint16 method = *readUInt16(*header, 10);
        const quint32 compressedSize = *readUInt32(*header, 20);
        const quint32 uncompressedSize = *readUInt32(*header, 24);
        const quint16 nameLength = *readUInt16(*header, 28);
        const quint16 extraLength = *readUInt16(*header, 30);
        const quint16 commentLength = *readUInt16(*header, 32);
        const quint32 localOffset = *readUInt32(*header, 42);
        const qint64 next = record + centralRecordSize + nameLength + extraLength + commentLength;
        if (next > archive.size())
            break;
        const std::optional<QByteArrayView> nameBytes = directory.bytes(record + centralRecordSize, nameLength);
        if (!nameBytes)
            break;
        const QString name = decodedName(*nameBytes);
        record = next;

        if (!isSafeName(name) || !accepts(name))
            continue;
        if (compressedSize == zip64Value || uncompressedSize == zip64Value || localOffset == zip64Value)
            throw ZIPError::zip64Unsupported();
        checkDeclaredSizes(compressedSize, uncompressedSize, runningTotal);
        if (std::optional<QByteArray> bytes = entryBytes(archive, localOffset, method, compressedSize, uncompressedSize))
            result.insert(name, std::move(*bytes));
    }
    return result;
}

}
