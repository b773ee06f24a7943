#include "App/Preview/FileResourceValues.h"

#include "App/Preview/FileExtendedAttribute.h"

#include <QFile>
#include <QMimeDatabase>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

double seconds(const struct statx_timestamp &stamp)
{
    return double(stamp.tv_sec) + double(stamp.tv_nsec) / 1e9;
}

}

std::optional<FileResourceValues> FileResourceValues::read(const QString &path)
{
    struct statx status {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_BASIC_STATS | STATX_BTIME, &status) != 0)
        return std::nullopt;
    FileResourceValues values;
    if (status.stx_mask & STATX_BTIME)
        values.creationDate = seconds(status.stx_btime);
    if (status.stx_mask & STATX_ATIME)
        values.contentAccessDate = seconds(status.stx_atime);
    if (const std::optional<QByteArray> tags = FileExtendedAttribute::read(path, FileExtendedAttribute::tags))
        values.tagNames = QString::fromUtf8(*tags).split(u',');
    // Only regular files are worth a look inside: opening a FIFO or a device may block.
    const QMimeDatabase mimeTypes;
    const QMimeType type = S_ISREG(status.stx_mode)
                               ? mimeTypes.mimeTypeForFile(path)
                               : mimeTypes.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    // The default type (application/octet-stream, "unknown") says nothing a person can use:
    // such a file shows no kind.
    if (type.isValid() && !type.isDefault() && !type.comment().isEmpty())
        values.localizedTypeDescription = type.comment();
    return values;
}
