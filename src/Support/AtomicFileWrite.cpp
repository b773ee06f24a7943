/*
 * Writes the bytes to a uniquely named temporary file beside the target, then sets its mode. For
 * machine durability it syncs the file, then closes it and renames it over the target. Any failing
 * step removes the temporary file and throws with the call's errno.
 */
#include "Support/AtomicFileWrite.h"

#include "Model/PosixError.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void writeFileAtomically(const QString &path, QByteArrayView bytes, mode_t mode, FileDurability durability)
{
    // The temporary file lies beside the target, so the rename never crosses a file system.
    QByteArray temporary = QFile::encodeName(path) + ".tmp-XXXXXX";
    // mkostemp fills in the XXXXXX in place and creates the file exclusively. O_CLOEXEC keeps the
    // descriptor out of child processes.
    const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0)
        throw PosixError::fromErrno(errno);
    // This is only for failures while the descriptor is still open. It always throws and never
    // returns.
    const auto fail = [&](int code) {
        ::close(descriptor);
        ::unlink(temporary.constData());
        throw PosixError::fromErrno(code);
    };
    const char *next = bytes.data();
    qsizetype left = bytes.size();
    // write may accept fewer bytes than asked, so the loop advances by what was written. On EINTR
    // it retries the same remainder.
    while (left > 0) {
        const ssize_t written = ::write(descriptor, next, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        next += written;
        left -= written;
    }
    // The mode is set before the rename, so the file never shows up at path with mkostemp's
    // owner-only mode. The fsync makes the data reach the disk before it replaces the old file.
    if (::fchmod(descriptor, mode) != 0 || (durability == FileDurability::machine && ::fsync(descriptor) != 0))
        fail(errno);
    if (::close(descriptor) != 0) {
        // errno is saved first because unlink may overwrite it.
        const int code = errno;
        ::unlink(temporary.constData());
        throw PosixError::fromErrno(code);
    }
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        throw PosixError::fromErrno(code);
    }
}
