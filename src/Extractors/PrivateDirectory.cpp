/*
 * Creates a folder path one component at a time with mode 0700, then checks that the final path is
 * a directory.
 */
#include "Extractors/PrivateDirectory.h"

#include "Model/PosixError.h"

#include <QFile>
#include <QString>

#include <cerrno>

#include <sys/stat.h>

namespace PrivateDirectory {

void create(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // Each prefix ending before a '/' is one ancestor; the whole path comes last.
    for (qsizetype end = native.indexOf('/', 1); ; end = native.indexOf('/', end + 1)) {
        const QByteArray prefix = end < 0 ? native : native.left(end);
        // EEXIST is tolerated so that existing ancestors are passed over with their mode
        // unchanged.
        if (!prefix.isEmpty() && ::mkdir(prefix.constData(), 0700) != 0 && errno != EEXIST)
            throw PosixError::fromErrno(errno);
        if (end < 0)
            break;
    }
    struct stat status {};
    // EEXIST can also come from a non-directory, so the final path is checked here.
    if (::stat(native.constData(), &status) != 0)
        throw PosixError::fromErrno(errno);
    if (!S_ISDIR(status.st_mode))
        throw PosixError::fromErrno(ENOTDIR);
}

}
