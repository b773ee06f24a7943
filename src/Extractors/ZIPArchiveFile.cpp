/*
 * Opens the file once, records its size with fstat, and serves positioned reads clamped to that
 * size. readExactly builds on read and turns a short or out-of-range result into none.
 */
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
    // Clamped to what remains: with offset 90, length 50 and size 100, only 10 bytes are read.
    return m_file.readAt(offset, std::min(length, m_size - offset));
}

std::optional<QByteArray> ZIPArchiveFile::readExactly(qint64 offset, qint64 length) const
{
    // Written as length > m_size - offset rather than as a sum, so huge values from the archive
    // cannot overflow.
    if (offset < 0 || length < 0 || length > m_size - offset)
        return std::nullopt;
    QByteArray bytes = read(offset, length);
    // A file cut shorter since opening reads short here, and that also gives none.
    if (bytes.size() != length)
        return std::nullopt;
    return bytes;
}
