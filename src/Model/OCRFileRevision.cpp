/*
 * Captures a file's revision from stat(2) and round-trips it through JSON: read turns a path into
 * a stat record, and fromStatus copies its size, nanosecond modification time, inode and device
 * into the plain integers that equality and JSON compare.
 */
#include "Model/OCRFileRevision.h"

#include "Model/JsonCoding.h"
#include "Model/PosixError.h"

#include <QFile>
#include <QString>

#include <nlohmann/json.hpp>

#include <cerrno>

#include <sys/stat.h>

OCRFileRevision OCRFileRevision::read(const QString &path)
{
    struct stat status {};
    // stat follows symbolic links, so a link's revision is its target's; errno is read straight
    // after the failed call.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        throw PosixError::fromErrno(errno);
    return fromStatus(status);
}

OCRFileRevision OCRFileRevision::fromStatus(const struct stat &status)
{
    // Nanoseconds are kept so two writes within one second still give different revisions.
    return {
        .size = qint64(status.st_size),
        .modifiedSeconds = qint64(status.st_mtim.tv_sec),
        .modifiedNanoseconds = qint64(status.st_mtim.tv_nsec),
        .inode = quint64(status.st_ino),
        .device = quint64(status.st_dev),
    };
}

void to_json(nlohmann::json &json, const OCRFileRevision &revision)
{
    json = {
        {"size", revision.size},
        {"modifiedSeconds", revision.modifiedSeconds},
        {"modifiedNanoseconds", revision.modifiedNanoseconds},
        {"inode", revision.inode},
        {"device", revision.device},
    };
}

void from_json(const nlohmann::json &json, OCRFileRevision &revision)
{
    const JsonCoding::ObjectReader reader(json, QStringLiteral("a file revision"));
    revision = {
        .size = reader.int64("size"),
        .modifiedSeconds = reader.int64("modifiedSeconds"),
        .modifiedNanoseconds = reader.int64("modifiedNanoseconds"),
        .inode = reader.uint64("inode"),
        .device = reader.uint64("device"),
    };
}
