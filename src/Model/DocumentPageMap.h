#pragma once

#include <QList>

#include <nlohmann/json_fwd.hpp>

// Where each page's text lies inside a document's one stored text, and whether the page
// was read completely. Positions count UTF-16 code units of the stored text.
struct DocumentPageMap {
    struct Span {
        qint64 page = 0;
        qint64 location = 0;
        // 0 when nothing of the page is stored.
        qint64 length = 0;
        // The page was read completely and its whole normalised text is stored.
        bool complete = false;

        friend bool operator==(const Span &, const Span &) = default;
    };

    // The document's page count, whether or not every page has a span.
    qint64 totalPages = 0;
    // One per page text that was assembled, in ascending page order.
    QList<Span> spans;

    friend bool operator==(const DocumentPageMap &, const DocumentPageMap &) = default;
};

// JSON: {"totalPages", "spans": [{"page", "location", "length", "complete"}]}, every key
// required. Reading throws JsonDecodingError.
void to_json(nlohmann::json &json, const DocumentPageMap::Span &span);
void from_json(const nlohmann::json &json, DocumentPageMap::Span &span);
void to_json(nlohmann::json &json, const DocumentPageMap &map);
void from_json(const nlohmann::json &json, DocumentPageMap &map);
