#pragma once

#include <QUrl>

#include <nlohmann/json_fwd.hpp>

namespace ExtractionWorker {

// The one message the application sends a worker: the whole of its standard input.
struct Request {
    // A file URL; it travels as percent-encoded URL text, so any name arrives unchanged.
    QUrl source;
    // Every PDF page that needs OCR is recognised, and images are recognised.
    bool deep = false;
    // A file URL: the folder that holds the OCR page checkpoints.
    QUrl checkpointRoot;

    friend bool operator==(const Request &, const Request &) = default;
};

// JSON: {"source", "deep", "checkpointRoot"}, URLs as encoded URL text. Reading throws
// JsonDecodingError; a URL that is not an absolute file URL is refused.
void to_json(nlohmann::json &json, const Request &request);
void from_json(const nlohmann::json &json, Request &request);

}
