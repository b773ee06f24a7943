#pragma once

#include "Model/OCRFileRevision.h"

#include <QUrl>

#include <nlohmann/json_fwd.hpp>

// The folder of recognised page texts kept for one revision of one file.
struct OCRPageCheckpoint {
    // A file URL.
    QUrl directory;
    // The revision the pages were read from; for any other revision they are stale.
    OCRFileRevision revision;

    friend bool operator==(const OCRPageCheckpoint &, const OCRPageCheckpoint &) = default;
};

// JSON: {"directory": the folder's absolute file URL text, "revision": OCRFileRevision},
// both required. Reading throws JsonDecodingError.
void to_json(nlohmann::json &json, const OCRPageCheckpoint &checkpoint);
void from_json(const nlohmann::json &json, OCRPageCheckpoint &checkpoint);
