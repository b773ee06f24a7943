/*
 * Deletes a tree bottom-up with nftw and turns the first failing entry's errno into a PosixError.
 */
#include "Support/FileTreeRemoval.h"

#include "Model/PosixError.h"

#include <QFile>
#include <QString>

#include <cerrno>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// nftw has no user pointer; the first failure is carried out through this thread's slot.
thread_local int firstError = 0;

// A nonzero return stops nftw at once. A folder that cannot be read or an entry whose status
// cannot be read is a failure, reported as EACCES when errno is unset.
int removeEntry(const char *path, const struct stat *, int type, struct FTW *)
{
    if (type == FTW_DNR || type == FTW_NS) {
        firstError = errno != 0 ? errno : EACCES;
        return 1;
    }
    // FTW_DEPTH reports a folder as FTW_DP only after its contents, so rmdir finds it empty. An
    // entry already gone (ENOENT) is skipped.
    const int result = type == FTW_DP ? ::rmdir(path) : ::unlink(path);
    if (result != 0 && errno != ENOENT) {
        firstError = errno;
        return 1;
    }
    return 0;
}

}

void removeFileTree(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    if (::lstat(native.constData(), &status) != 0) {
        if (errno == ENOENT)
            return;
        throw PosixError::fromErrno(errno);
    }
    firstError = 0;
    // FTW_PHYS makes nftw report links themselves rather than their targets. If nftw fails on its
    // own, firstError stays 0 and errno is used.
    const int result = ::nftw(native.constData(), removeEntry, 16, FTW_PHYS | FTW_DEPTH);
    if (result != 0)
        throw PosixError::fromErrno(firstError != 0 ? firstError : errno);
}
