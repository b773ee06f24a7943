#pragma once

#include <QtGlobal>

#include <optional>

class QString;

// The free space a compaction needs before it starts. VACUUM writes a whole new copy of the
// database while the old one still exists, so twice the database's footprint must be free,
// and never less than 64 MiB, so that compacting a small database cannot be what fills an
// almost full disk.
namespace CompactionSpaceCheck {

inline constexpr qint64 minimumRequiredBytes = qint64(64) * 1024 * 1024;

// max(2 × footprintBytes, minimumRequiredBytes).
qint64 requiredBytes(qint64 footprintBytes);

// Whether a compaction may start. A volume that reports no capacity at all gives no
// grounds to refuse.
bool hasRoom(std::optional<qint64> availableBytes, qint64 footprintBytes);

// The bytes that this user may still write on the volume that holds the folder (statvfs:
// available blocks times the fragment size), or none when the file system reports no size
// at all, as some network and FUSE file systems do. Throws SQLiteError when the volume
// cannot be asked.
std::optional<qint64> availableBytes(const QString &folder);

}
