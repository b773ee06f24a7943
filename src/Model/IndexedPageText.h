#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

// The text of one page as an extractor or the OCR reader produced it, not yet normalised.
// It is also the payload of the extraction worker's page event.
struct IndexedPageText {
    qint64 page = 0;
    qint64 totalPages = 0;
    QString text;
    // False when the producer did not read the whole page, say because OCR was cut short.
    bool complete = false;

    friend bool operator==(const IndexedPageText &, const IndexedPageText &) = default;
};

// JSON: {"page", "totalPages", "text", "complete"}, all required. Reading throws
// JsonDecodingError.
void to_json(nlohmann::json &json, const IndexedPageText &page);
void from_json(const nlohmann::json &json, IndexedPageText &page);
