#pragma once

#include "Model/ExtractionStatus.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

// One row of the documents table: one document per path.
struct DocumentRecord {
    // Absent until the record has been stored.
    std::optional<qint64> id;
    // The path of the root under which the file was found.
    QString rootPath;
    QString path;
    QString fileName;
    // The extension; the scanner writes it in upper case.
    QString fileType;
    // The volume's and the file's own identifiers recognise a file whose path changed.
    std::optional<QString> volumeIdentifier;
    std::optional<QString> fileIdentifier;
    qint64 size = 0;
    // Dates are seconds since 1970.
    double modifiedAt = 0;
    // Empty when no fingerprint was taken.
    QString fingerprint;
    QString parserVersion;
    double lastIndexedAt = 0;
    // The start of the latest scan that found the file.
    double lastSeenAt = 0;
    ExtractionStatus extractionStatus = ExtractionStatus::indexed;
    // The reason for a failure, or notes kept with an indexed document.
    std::optional<QString> errorMessage;

    friend bool operator==(const DocumentRecord &, const DocumentRecord &) = default;
};

// JSON: keys are the field names; absent optionals are left out. Reading throws
// JsonDecodingError.
void to_json(nlohmann::json &json, const DocumentRecord &document);
void from_json(const nlohmann::json &json, DocumentRecord &document);
