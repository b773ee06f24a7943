/*
 * Takes a root's maintenance lock: it makes sure the root exists and is not a symbolic link, opens
 * the root's lock file, and retries a non-blocking exclusive flock until it succeeds, checking the
 * thread's cancellation token between tries. The descriptor is stored only once the lock is held,
 * and the destructor unlocks and closes it.
 */
#include "Extractors/OCRCheckpointLock.h"

#include "Extractors/PrivateDirectory.h"
#include "Model/PosixError.h"
#include "Support/CancellationToken.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr auto pollInterval = std::chrono::milliseconds(10);

void closeDescriptor(int descriptor)
{
    // The lock dies with the descriptor; a failed close loses nothing of ours.
    ::close(descriptor);
}

}

OCRCheckpointLock::OCRCheckpointLock(const QString &root)
{
    PrivateDirectory::create(root);
    const QByteArray nativeRoot = QFile::encodeName(root);
    struct stat status {};
    // lstat rather than stat, so a link in the root's place is seen as a link and not as its
    // target.
    if (::lstat(nativeRoot.constData(), &status) != 0)
        throw PosixError::fromErrno(errno);
    if (S_ISLNK(status.st_mode))
        throw PosixError::fromErrno(EACCES);

    const QByteArray lockPath = nativeRoot + '/' + lockFileName;
    // O_NOFOLLOW refuses a lock file that is a link; O_CLOEXEC keeps the descriptor out of child
    // processes.
    const int descriptor = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
        throw PosixError::fromErrno(errno);

    const CancellationToken token = CancellationToken::current();
    while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        // EWOULDBLOCK means another holder has the lock and EINTR means a signal arrived; both
        // lead to another try.
        if (error != EWOULDBLOCK && error != EINTR) {
            closeDescriptor(descriptor);
            throw PosixError::fromErrno(error);
        }
        if (token.isCancelled()) {
            closeDescriptor(descriptor);
            token.throwIfCancelled();
        }
        std::this_thread::sleep_for(pollInterval);
    }
    // A cancellation that arrives just as the lock is taken still releases the lock before
    // throwing, so a cancelled caller never keeps it.
    if (token.isCancelled()) {
        ::flock(descriptor, LOCK_UN);
        closeDescriptor(descriptor);
        token.throwIfCancelled();
    }
    m_descriptor = descriptor;
}

OCRCheckpointLock::~OCRCheckpointLock()
{
    ::flock(m_descriptor, LOCK_UN);
    closeDescriptor(m_descriptor);
}
