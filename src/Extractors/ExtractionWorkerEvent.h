#pragma once

#include "Model/ExtractedDocument.h"
#include "Model/IndexedPageText.h"
#include "Model/OCRProgress.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace ExtractionWorker {

// One line of a worker's standard output. The worker fills exactly one field; a reader
// accepts any number and takes them in the order page, progress, result, error.
struct Event {
    std::optional<IndexedPageText> page;
    std::optional<OCRProgress> progress;
    std::optional<ExtractedDocument> result;
    // The sentence of a failed extraction.
    std::optional<QString> error;

    friend bool operator==(const Event &, const Event &) = default;
};

// JSON: {"page"?, "progress"?, "result"?, "error"?}; absent and null both read as no
// value. Reading throws JsonDecodingError.
void to_json(nlohmann::json &json, const Event &event);
void from_json(const nlohmann::json &json, Event &event);

}
