#pragma once

#include <QString>

// A cheap identity of a file's content, stored with its document so that a later scan
// recognises an unchanged file without reading it whole. A regular file is identified
// by its first and last 64 KiB and its size; a directory (a document package) by the
// relative paths, sizes and modification times of its member files.
namespace FileFingerprint {

struct PackageMetadata {
    qint64 size = 0;       // total bytes of the member files
    double modifiedAt = 0; // latest member modification, seconds since 1970
    QString fingerprint;
};

// The date a package without member files reports: 0001-01-01 00:00:00 UTC.
inline constexpr double distantPast = -62135596800.0;

// 64 lower-case hexadecimal digits. A directory gets its package fingerprint. Errors:
// OnlineOnlyFileError; PosixError when the file cannot be opened, its status read or a
// read fails; ExtractionError for a file that is neither a regular file nor a directory
// (FIFOs, sockets and devices are never opened: they block or lie).
QString fingerprint(const QString &path);

// Walks the package without following symbolic links, counting only regular files and
// reading no content. Errors: ExtractionError "Could not read document package" when the
// package cannot be opened and "Document package exceeds extraction limits" beyond
// 10,000 member files or 500 MiB; PosixError for a folder or member that cannot be read;
// OnlineOnlyFileError; CancellationError, checked once per item.
PackageMetadata packageMetadata(const QString &path);

} // namespace FileFingerprint
