#include "Support/FileDescriptor.h"

#include "Model/PosixError.h"

#include <QByteArray>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

FileDescriptor FileDescriptor::openForReading(const QByteArray &nativePath)
{
    const int descriptor = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        throw PosixError::fromErrno(errno);
    return FileDescriptor(descriptor);
}

FileDescriptor::~FileDescriptor()
{
    ::close(m_descriptor);
}
