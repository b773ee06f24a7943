#pragma once

#include <QUrl>

#include <nlohmann/json_fwd.hpp>

namespace ExtractionWorker {

// What the application sends a worker for one file: one line of its standard input,
// ended by a line feed or by the end of the input.
struct Request {
    // A file URL; it travels as percent-encoded URL text, so any name arrives unchanged.
    QUrl source;
    // Every PDF page that needs OCR is recognised, and images are recognised.
    bool deep = false;
    // A file URL: the folder that holds the OCR page checkpoints.
    QUrl checkpointRoot;
    // The application would keep the worker for another file: once it has answered, a
    // worker still as sound as it started says so and waits for the next request.
    bool keep = false;

    friend bool operator==(const Request &, const Request &) = default;
};

// JSON: {"source", "deep", "checkpointRoot", "keep"?}, URLs as encoded URL text; "keep"
// is written only when true, and absent reads as false. Reading throws JsonDecodingError;
// a URL that is not an absolute file URL is refused.
void to_json(nlohmann::json &json, const Request &request);
void from_json(const nlohmann::json &json, Request &request);

}
