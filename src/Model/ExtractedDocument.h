#pragma once

#include "Model/DocumentPageMap.h"
#include "Model/ExtractionStatus.h"
#include "Model/OCRPageCheckpoint.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>

// The result of extracting one file; an extraction worker sends it back as JSON.
struct ExtractedDocument {
    // Already cut to the text cap by the extractor.
    QString text;
    QString parserVersion;
    // Short notes from the extractor, in the order produced.
    QStringList diagnostics;
    // Pages still await the slower, more accurate OCR pass.
    bool needsDeepOCR = false;
    std::optional<OCRPageCheckpoint> ocrCheckpoint;
    // Where each page lies in text.
    std::optional<DocumentPageMap> pageMap;

    // What a successful extraction makes of the document: indexed, or skipped when there
    // is no text and a note says why. Never failed or ignored.
    ExtractionStatus status() const;

    friend bool operator==(const ExtractedDocument &, const ExtractedDocument &) = default;
};

// JSON: {"text", "parserVersion", "diagnostics", "needsDeepOCR", "ocrCheckpoint"?,
// "pageMap"?}. Reading throws JsonDecodingError.
void to_json(nlohmann::json &json, const ExtractedDocument &document);
void from_json(const nlohmann::json &json, ExtractedDocument &document);
