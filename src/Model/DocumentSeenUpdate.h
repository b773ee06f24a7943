#pragma once

#include <QString>

#include <optional>

// A file still present and unchanged: the store updates exactly these columns of the
// document at that path.
struct DocumentSeenUpdate {
    QString path;
    qint64 size = 0;
    // Dates are seconds since 1970.
    double modifiedAt = 0;
    std::optional<QString> volumeIdentifier;
    std::optional<QString> fileIdentifier;
    // The start time of the scan.
    double lastSeenAt = 0;

    friend bool operator==(const DocumentSeenUpdate &, const DocumentSeenUpdate &) = default;
};
