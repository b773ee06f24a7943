#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

// The progress of the deep-OCR pass on one file.
struct OCRProgress {
    QString fileName;
    qint64 completedPages = 0;
    qint64 totalPages = 0;

    friend bool operator==(const OCRProgress &, const OCRProgress &) = default;
};

// JSON: {"fileName", "completedPages", "totalPages"}, all required. Reading throws
// JsonDecodingError.
void to_json(nlohmann::json &json, const OCRProgress &progress);
void from_json(const nlohmann::json &json, OCRProgress &progress);
