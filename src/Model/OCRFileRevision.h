#pragma once

#include <QtGlobal>

#include <nlohmann/json_fwd.hpp>

class QString;
struct stat;

// One on-disk version of a file: checkpoints, caches and digests belong to exactly the
// revision they were made from, and a file with any other revision is a different file
// for them.
struct OCRFileRevision {
    qint64 size = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;
    quint64 inode = 0;
    // Linux device numbers are 64-bit (major numbers live in the high half), so all 64
    // bits are kept: a narrower field would let files on two volumes share a revision.
    quint64 device = 0;

    // Reads the file's status, following symbolic links, whatever kind of file it is.
    // Throws PosixError with errno (EIO when errno is unknown) when it cannot be read.
    static OCRFileRevision read(const QString &path);
    static OCRFileRevision fromStatus(const struct stat &status);

    friend bool operator==(const OCRFileRevision &, const OCRFileRevision &) = default;
};

// JSON: {"size", "modifiedSeconds", "modifiedNanoseconds", "inode", "device"}, all
// integers, all required; reading throws JsonDecodingError.
void to_json(nlohmann::json &json, const OCRFileRevision &revision);
void from_json(const nlohmann::json &json, OCRFileRevision &revision);
