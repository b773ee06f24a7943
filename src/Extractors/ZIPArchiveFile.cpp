#include "Extractors/ZIPArchiveFile.h"

#include "Model/PosixError.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

ZIPArchiveFile::ZIPArchiveFile(const QString &path)
    : m_file(FileDescriptor::openForReading(QFile::encodeName(path)))
{
    struct stat status {};
    if (::fstat(m_file.get(), &status) != 0)
        throw PosixError::fromErrno(errno);
    m_size = qint64(status.st_size);
}

QByteArray ZIPArchiveFile::read(qint64 offset, qint64 length) const
{
    // Sizes read from the archive are checked against the file here, before anything is
    // allocated for them.
    if (offset < 0 || offset >= m_size || length <= 0)
        return QByteArray();
    QByteArray bytes(qsizetype(std::min(length, m_size - offset)), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t count =
            ::pread(m_file.get(), bytes.data() + filled, size_t(bytes.size() - filled), off_t(offset + filled));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw PosixError::fromErrno(errno);
        }
        if (count == 0)
            break;
        filled += count;
    }
    bytes.truncate(filled);
    return bytes;
}

std::optional<QByteArray> ZIPArchiveFile::readExactly(qint64 offset, qint64 length) const
{
    if (offset < 0 || length < 0 || length > m_size - offset)
        return std::nullopt;
    QByteArray bytes = read(offset, length);
    if (bytes.size() != length)
        return std::nullopt;
    return bytes;
}
