/*
 * Reads a file's revision with lstat and encodes revisions and verified digests as JSON.
 * Revision::read throws when the status cannot be read or the file is not regular. Otherwise it
 * fills both the OCR file revision and the status-change seconds and nanoseconds from that one
 * status record. Decoding goes through JsonCoding::ObjectReader, which is given a description of
 * the object, and the nested revision is decoded by the Revision from_json through reader.record.
 */
#include "Model/VerifiedFileContent.h"

#include "Model/ExtractionError.h"
#include "Model/JsonCoding.h"
#include "Model/PosixError.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <cerrno>

#include <sys/stat.h>

VerifiedFileContent::Revision VerifiedFileContent::Revision::read(const QString &path)
{
    struct stat status {};
    // lstat, not stat: a link is judged as itself, so a link to a regular file is refused below.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        throw PosixError::fromErrno(errno);
    if (!S_ISREG(status.st_mode))
        throw ExtractionError(QStringLiteral("Duplicate verification requires a regular file"));
    return {
        // The status just read describes the file itself (it is no link), so it serves
        // the file revision too; a second read could meet a different file.
        .file = OCRFileRevision::fromStatus(status),
        .changedSeconds = qint64(status.st_ctim.tv_sec),
        .changedNanoseconds = qint64(status.st_ctim.tv_nsec),
    };
}

// These keys must stay the same as those from_json reads, or stored records stop decoding.
void to_json(nlohmann::json &json, const VerifiedFileContent::Revision &revision)
{
    json = {
        {"file", revision.file},
        {"changedSeconds", revision.changedSeconds},
        {"changedNanoseconds", revision.changedNanoseconds},
    };
}

void from_json(const nlohmann::json &json, VerifiedFileContent::Revision &revision)
{
    const JsonCoding::ObjectReader reader(json, QStringLiteral("a file revision"));
    revision = {
        .file = reader.record<OCRFileRevision>("file"),
        .changedSeconds = reader.int64("changedSeconds"),
        .changedNanoseconds = reader.int64("changedNanoseconds"),
    };
}

void to_json(nlohmann::json &json, const VerifiedFileContent &content)
{
    json = {
        {"digest", JsonCoding::utf8(content.digest)},
        {"revision", content.revision},
    };
}

void from_json(const nlohmann::json &json, VerifiedFileContent &content)
{
    const JsonCoding::ObjectReader reader(json, QStringLiteral("verified file content"));
    content = {
        .digest = reader.string("digest"),
        .revision = reader.record<VerifiedFileContent::Revision>("revision"),
    };
}
