#include "Support/DebugLogFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

DebugLogFile::DebugLogFile(QString directory, std::uint64_t rotationLimitBytes)
    : m_directory(std::move(directory))
    , m_rotationLimitBytes(rotationLimitBytes)
{
}

DebugLogFile::~DebugLogFile()
{
    closeHandle();
}

QString DebugLogFile::currentPath() const
{
    return m_directory + QLatin1String("/veltora.log");
}

QString DebugLogFile::previousPath() const
{
    return m_directory + QLatin1String("/veltora.log.1");
}

void DebugLogFile::write(const QByteArray &line)
{
    if (m_handle < 0)
        openHandle();
    if (m_bytesWritten > m_rotationLimitBytes)
        rotate();
    if (m_handle < 0)
        return;
    const char *data = line.constData();
    qsizetype left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(m_handle, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // The size stays as it was; reopening measures the file afresh.
            closeHandle();
            return;
        }
        data += written;
        left -= written;
    }
    m_bytesWritten += static_cast<std::uint64_t>(line.size());
}

void DebugLogFile::clear()
{
    closeHandle();
    m_bytesWritten = 0;
    QFile::remove(currentPath());
    QFile::remove(previousPath());
}

void DebugLogFile::openHandle()
{
    closeHandle();
    if (!QDir().mkpath(m_directory))
        return;
    const QByteArray path = QFile::encodeName(currentPath());
    // O_NONBLOCK only so that a FIFO someone left in the file's place cannot block the
    // queue in open(); anything but a regular file is refused.
    const int handle = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0666);
    if (handle < 0)
        return;
    struct stat status;
    const off_t end = ::fstat(handle, &status) == 0 && S_ISREG(status.st_mode) ? ::lseek(handle, 0, SEEK_END) : -1;
    if (end < 0) {
        ::close(handle);
        return;
    }
    m_handle = handle;
    m_bytesWritten = static_cast<std::uint64_t>(end);
}

void DebugLogFile::rotate()
{
    closeHandle();
    const QByteArray current = QFile::encodeName(currentPath());
    const QByteArray previous = QFile::encodeName(previousPath());
    ::unlink(previous.constData());
    // When the move fails the old file is reopened at its old size, so the next line
    // tries the rotation again.
    ::rename(current.constData(), previous.constData());
    openHandle();
}

void DebugLogFile::closeHandle()
{
    if (m_handle >= 0)
        ::close(m_handle);
    m_handle = -1;
}
