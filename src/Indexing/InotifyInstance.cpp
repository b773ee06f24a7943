/*
 * Owns one inotify descriptor from construction to destruction; each member hands its arguments to
 * the matching system call and returns its result as is, with errno left for the caller.
 */
#include "Indexing/InotifyInstance.h"

#include "Model/PosixError.h"

#include <cerrno>

#include <sys/inotify.h>
#include <unistd.h>

InotifyInstance::InotifyInstance()
    : m_descriptor(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    // Throwing here means a constructed instance always holds an open descriptor.
    if (m_descriptor < 0)
        throw PosixError::fromErrno(errno);
}

InotifyInstance::~InotifyInstance()
{
    ::close(m_descriptor);
}

int InotifyInstance::addWatch(const QByteArray &path, quint32 mask)
{
    return ::inotify_add_watch(m_descriptor, path.constData(), mask);
}

void InotifyInstance::removeWatch(int watch)
{
    ::inotify_rm_watch(m_descriptor, watch);
}

qsizetype InotifyInstance::read(char *buffer, qsizetype capacity)
{
    return ::read(m_descriptor, buffer, static_cast<size_t>(capacity));
}
