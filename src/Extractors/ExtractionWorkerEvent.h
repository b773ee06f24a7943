#pragma once

#include "Model/ExtractedDocument.h"
#include "Model/IndexedPageText.h"
#include "Model/OCRProgress.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace ExtractionWorker {

// One line of a worker's standard output. The worker fills exactly one field; a reader
// accepts any number and takes them in the order page, progress, result, error, waiting.
struct Event {
    std::optional<IndexedPageText> page;
    std::optional<OCRProgress> progress;
    std::optional<ExtractedDocument> result;
    // The sentence of a failed extraction.
    std::optional<QString> error;
    // Only ever true, and only right after the result or error of a request that asked to
    // keep the worker: it has answered and waits for the next request.
    std::optional<bool> waiting;

    friend bool operator==(const Event &, const Event &) = default;
};

// JSON: {"page"?, "progress"?, "result"?, "error"?, "waiting"?}; absent and null both read as no
// value. Reading throws JsonDecodingError.
void to_json(nlohmann::json &json, const Event &event);
void from_json(const nlohmann::json &json, Event &event);

}
