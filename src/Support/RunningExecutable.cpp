#include "Support/RunningExecutable.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <climits>

#include <unistd.h>

namespace RunningExecutable {

QString folder()
{
    char path[PATH_MAX];
    // readlink writes no terminator, so its returned length bounds the name; a failure or an empty
    // result gives an empty folder.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    return QFileInfo(QFile::decodeName(QByteArray(path, length))).absolutePath();
}

}
