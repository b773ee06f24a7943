#pragma once

#include "Model/DocumentPageMap.h"
#include "Model/ExtractedDocument.h"
#include "Model/OCRPageCheckpoint.h"

#include <QString>

#include <optional>

// The stored text of an identical file, taken over instead of reading the same pages by
// OCR again.
struct ReusableOCRText {
    QString text;
    QString parserVersion;
    // That file's stored extraction notes.
    std::optional<QString> diagnostics;
    std::optional<DocumentPageMap> pageMap;

    friend bool operator==(const ReusableOCRText &, const ReusableOCRText &) = default;
};

// The extraction result that stands for reading the file again: the identical file's text,
// parser version and page map, its notes followed by "OCR reused from an identical file"
// (once), nothing left for deep OCR, and checkpoint, the current revision's, so that storing
// the result discards pages saved by earlier attempts.
ExtractedDocument reusedOCRDocument(ReusableOCRText reusable, OCRPageCheckpoint checkpoint);
