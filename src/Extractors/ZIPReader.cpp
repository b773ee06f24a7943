#include "Extractors/ZIPReader.h"

#include "Extractors/ZIPError.h"
#include "Model/PosixError.h"
#include "Support/FileDescriptor.h"
#include "Support/LocalFileAvailability.h"

#include <QByteArrayView>
#include <QFile>

#include <zlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// Offsets are 64-bit and checked before any byte is touched, so no field read from the
// archive can make a read leave the buffer, however it is combined with others.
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

qsizetype findEndRecord(QByteArrayView archive)
{
    const qsizetype lowest = std::max<qsizetype>(0, archive.size() - endRecordSearchWindow);
    for (qsizetype offset = archive.size() - endRecordSize; offset >= lowest; --offset) {
        if (readUInt32(archive, offset) == endRecordSignature)
            return offset;
    }
    throw ZIPError::invalidArchive();
}

// Raw DEFLATE (no zlib or gzip wrapper) into a buffer of exactly the declared size. The
// declared size only bounds the output: a stream that inflates to more is cut there, one
// that ends early gives the shorter result. A stream cut short before its final block
// gives what it inflated so far, so that the part's own reader reports the damage; a
// corrupt stream, or one that inflates to nothing, gives nothing.
std::optional<QByteArray> decompress(QByteArrayView compressed, qint64 expectedSize)
{
    if (expectedSize < 1)
        return QByteArray();
    if (compressed.isEmpty())
        return std::nullopt;

    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return std::nullopt;
    QByteArray output(expectedSize, Qt::Uninitialized);
    // Both sizes fit: the compressed size is a 32-bit field, the output is bounded by
    // maximumEntrySize.
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = reinterpret_cast<Bytef *>(output.data());
    stream.avail_out = static_cast<uInt>(output.size());
    const int status = inflate(&stream, Z_FINISH);
    const uLong produced = stream.total_out;
    inflateEnd(&stream);

    // With all input given at once, Z_BUF_ERROR means the output is full or the input ran
    // out before the stream's end.
    if ((status != Z_STREAM_END && status != Z_BUF_ERROR) || produced == 0)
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

std::optional<QByteArray> entryBytes(QByteArrayView archive, quint32 localOffset, quint16 method,
                                     quint32 compressedSize, quint32 uncompressedSize)
{
    const std::optional<quint16> nameLength = readUInt16(archive, qint64(localOffset) + 26);
    const std::optional<quint16> extraLength = readUInt16(archive, qint64(localOffset) + 28);
    if (!nameLength || !extraLength)
        return std::nullopt;
    const qint64 dataStart = qint64(localOffset) + localHeaderSize + *nameLength + *extraLength;
    if (dataStart + compressedSize > archive.size())
        return std::nullopt;
    const QByteArrayView data = archive.sliced(dataStart, compressedSize);
    switch (method) {
    case methodStored:
        // Cut at the declared size, as inflating is: the limits bound declared sizes only,
        // and many records may name the same stored data, so taking the data whole would
        // let a small archive return its own size once per record.
        return data.first(std::min<qint64>(compressedSize, uncompressedSize)).toByteArray();
    case methodDeflated:
        return decompress(data, uncompressedSize);
    default:
        return std::nullopt;
    }
}

QByteArray readWholeFile(const QString &path)
{
    const FileDescriptor file = FileDescriptor::openForReading(QFile::encodeName(path));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        throw PosixError::fromErrno(errno);
    if (status.st_size > maximumArchiveFileSize)
        throw ZIPError::declaredSizeTooLarge();

    // Read rather than mapped: a mapped file that another program truncates meanwhile
    // kills the reader with SIGBUS. Only the size seen above is read, so a file that
    // grows meanwhile cannot push the buffer past the limit.
    QByteArray contents(status.st_size, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < contents.size()) {
        const ssize_t count = ::read(file.get(), contents.data() + filled, size_t(contents.size() - filled));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw PosixError::fromErrno(errno);
        }
        if (count == 0)
            break;
        filled += count;
    }
    contents.truncate(filled);
    return contents;
}

}

Entries entries(const QString &path, const NamePredicate &accepts)
{
    LocalFileAvailability::requireDownloaded(path);
    const QByteArray archive = readWholeFile(path);
    return entries(QByteArrayView(archive), accepts);
}

Entries entries(QByteArrayView archive, const NamePredicate &accepts)
{
    if (archive.size() < endRecordSize)
        throw ZIPError::invalidArchive();
    const qsizetype endRecord = findEndRecord(archive);
    const quint16 entryCount = *readUInt16(archive, endRecord + 10);
    const quint32 directoryOffset = *readUInt32(archive, endRecord + 16);
    if (entryCount == zip64Count || directoryOffset == zip64Value)
        throw ZIPError::zip64Unsupported();

    Entries result;
    qint64 runningTotal = 0;
    qint64 record = directoryOffset;
    for (int index = 0; index < entryCount; ++index) {
        if (record > archive.size() - centralRecordSize || readUInt32(archive, record) != centralRecordSignature)
            break;
        const quint16 method = *readUInt16(archive, record + 10);
        const quint32 compressedSize = *readUInt32(archive, record + 20);
        const quint32 uncompressedSize = *readUInt32(archive, record + 24);
        const quint16 nameLength = *readUInt16(archive, record + 28);
        const quint16 extraLength = *readUInt16(archive, record + 30);
        const quint16 commentLength = *readUInt16(archive, record + 32);
        const quint32 localOffset = *readUInt32(archive, record + 42);
        const qint64 next = record + centralRecordSize + nameLength + extraLength + commentLength;
        if (next > archive.size())
            break;
        const QString name = decodedName(archive.sliced(record + centralRecordSize, nameLength));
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
