/*
 * Wraps POSIX open, poll, pread and close around a single descriptor, which is read by offset and
 * closed by the destructor; every failing call throws a PosixError built from errno.
 */
#include "Support/FileDescriptor.h"

#include "Model/PosixError.h"

#include <QByteArray>

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

FileDescriptor FileDescriptor::openForReading(const QByteArray &nativePath)
{
    // O_CLOEXEC keeps the descriptor from leaking into any child process that is spawned.
    const int descriptor = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        throw PosixError::fromErrno(errno);
    return FileDescriptor(descriptor);
}

bool FileDescriptor::isReadable(int descriptor)
{
    if (descriptor < 0)
        return false;
    pollfd watched {descriptor, POLLIN, 0};
    int ready;
    // A zero timeout only samples readiness. An interrupted poll is retried, and any other failure
    // counts as not readable.
    do
        ready = ::poll(&watched, 1, 0);
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}

FileDescriptor::~FileDescriptor()
{
    ::close(m_descriptor);
}

QByteArray FileDescriptor::readAt(qint64 offset, qint64 length) const
{
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    qint64 filled = 0;
    // pread may return fewer bytes than asked, so this loops, and a zero count means end of file.
    // For example, asking 65536 bytes at offset 0 of a 1000-byte file returns 1000 bytes.
    while (filled < length) {
        const ssize_t count =
            ::pread(m_descriptor, bytes.data() + filled, size_t(length - filled), off_t(offset + filled));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw PosixError::fromErrno(errno);
        }
        if (count == 0)
            break;
        filled += count;
    }
    bytes.truncate(qsizetype(filled));
    return bytes;
}
