#pragma once

#include "Model/OCRFileRevision.h"

#include <QString>

// Proof that a file's whole content has a SHA-256 digest: the digest together with the
// file's revision, read before hashing and found unchanged after it. The store trusts it
// only while the revision still matches the document row.
struct VerifiedFileContent {
    // A file's revision plus its status-change time. The change time moves on every
    // write, rename, permission or ownership change, even when a writer puts the
    // modification time back, so equal revisions mean the content was not touched.
    struct Revision {
        OCRFileRevision file;
        qint64 changedSeconds = 0;
        qint64 changedNanoseconds = 0;

        // Reads the status of the path itself (a symbolic link is not followed). Throws
        // PosixError when the status cannot be read and ExtractionError "Duplicate
        // verification requires a regular file" for anything but a regular file.
        static Revision read(const QString &path);

        friend bool operator==(const Revision &, const Revision &) = default;
    };

    QString digest; // 64 lower-case hexadecimal digits
    Revision revision;

    friend bool operator==(const VerifiedFileContent &, const VerifiedFileContent &) = default;
};

// JSON: {"digest": string, "revision": {"file": OCRFileRevision, "changedSeconds",
// "changedNanoseconds"}}. Every key is required; reading throws JsonDecodingError.
void to_json(nlohmann::json &json, const VerifiedFileContent::Revision &revision);
void from_json(const nlohmann::json &json, VerifiedFileContent::Revision &revision);
void to_json(nlohmann::json &json, const VerifiedFileContent &content);
void from_json(const nlohmann::json &json, VerifiedFileContent &content);
