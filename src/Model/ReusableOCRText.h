#pragma once

#include "Model/DocumentPageMap.h"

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
