#include "Extractors/FileContents.h"

#include "Model/PosixError.h"
#include "Support/FileDescriptor.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

namespace FileContents {
namespace {

QByteArray read(int descriptor, qint64 limit, qint64 expectedSize)
{
    constexpr qint64 chunkSize = 64 * 1024;
    // A sparse or lying size must not reserve more than a large real file needs up front;
    // beyond this the buffer grows as bytes arrive.
    constexpr qint64 largestReservation = 64 * 1024 * 1024;
    QByteArray bytes;
    bytes.reserve(qsizetype(std::min({limit, expectedSize, largestReservation})));
    while (bytes.size() < limit) {
        const qsizetype start = bytes.size();
        const qsizetype wanted = qsizetype(std::min(chunkSize, limit - start));
        bytes.resize(start + wanted);
        const ssize_t count = ::read(descriptor, bytes.data() + start, size_t(wanted));
        if (count < 0) {
            bytes.truncate(start);
            if (errno == EINTR)
                continue;
            throw PosixError::fromErrno(errno);
        }
        bytes.truncate(start + count);
        if (count == 0)
            break;
    }
    return bytes;
}

// The size the file reports, only to reserve room: the read itself goes to the end.
qint64 reportedSize(int descriptor)
{
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 && status.st_size > 0 ? qint64(status.st_size) : 0;
}

}

QByteArray readPrefix(const QString &path, qint64 limit)
{
    const FileDescriptor file = FileDescriptor::openForReading(QFile::encodeName(path));
    return read(file.get(), limit, reportedSize(file.get()));
}

QByteArray readAll(const QString &path)
{
    const FileDescriptor file = FileDescriptor::openForReading(QFile::encodeName(path));
    return read(file.get(), std::numeric_limits<qsizetype>::max(), reportedSize(file.get()));
}

}
