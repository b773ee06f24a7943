#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// One file a scan found, before anything was read from it. The fields mean what the
// same-named fields of DocumentRecord mean.
struct DiscoveredFile {
    // A file URL.
    QUrl url;
    QString rootPath;
    QString fileName;
    // The extension in upper case.
    QString fileType;
    qint64 size = 0;
    // Seconds since 1970.
    double modifiedAt = 0;
    std::optional<QString> volumeIdentifier;
    std::optional<QString> fileIdentifier;

    friend bool operator==(const DiscoveredFile &, const DiscoveredFile &) = default;
};
