#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The facts the file system keeps about a file, read in one go: when it was born and last
// read, its tags, and its type in words. Dates are seconds since 1970.
struct FileResourceValues {
    // Only where the file system records a birth time.
    std::optional<double> creationDate;
    std::optional<double> contentAccessDate;
    // Nothing when the file carries no tags attribute.
    std::optional<QStringList> tagNames;
    std::optional<QString> localizedTypeDescription;

    // Nothing when the file's status cannot be read (a missing or inaccessible file).
    // Symbolic links are followed. Blocking: reads the file's first bytes for its type.
    static std::optional<FileResourceValues> read(const QString &path);
};
