/*
 * Computes the free space a compaction needs, and asks statvfs how much the data folder's volume
 * has.
 */
#include "Store/CompactionSpaceCheck.h"

#include "Model/SQLiteError.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <sys/statvfs.h>

namespace CompactionSpaceCheck {

qint64 requiredBytes(qint64 footprintBytes)
{
    // Doubling is clamped at the qint64 maximum instead of overflowing. A 10 MiB footprint needs
    // 64 MiB, and a 100 MiB one needs 200 MiB.
    const qint64 twice = footprintBytes > std::numeric_limits<qint64>::max() / 2
                             ? std::numeric_limits<qint64>::max()
                             : footprintBytes * 2;
    return std::max(twice, minimumRequiredBytes);
}

bool hasRoom(std::optional<qint64> availableBytes, qint64 footprintBytes)
{
    // An unknown amount of free space lets the compaction start.
    return !availableBytes || *availableBytes >= requiredBytes(footprintBytes);
}

std::optional<qint64> availableBytes(const QString &folder)
{
    struct statvfs volume;
    if (::statvfs(QFile::encodeName(folder).constData(), &volume) != 0) {
        // errno is saved at once, before the message is built.
        const int code = errno;
        throw SQLiteError::message(QStringLiteral("The free disk space for compacting the database could not be read "
                                                  "(%1).")
                                       .arg(QString::fromLocal8Bit(std::strerror(code))));
    }
    if (volume.f_blocks == 0)
        return std::nullopt;
    // f_bavail counts the blocks free to unprivileged users, in units of f_frsize. A product that
    // overflows, or that exceeds qint64, is reported as the qint64 maximum.
    unsigned long long bytes = 0;
    if (__builtin_mul_overflow(static_cast<unsigned long long>(volume.f_bavail),
                               static_cast<unsigned long long>(volume.f_frsize), &bytes)
        || bytes > static_cast<unsigned long long>(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<qint64>::max();
    return static_cast<qint64>(bytes);
}

}
