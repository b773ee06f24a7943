#pragma once

#include "Model/DocumentPageMap.h"
#include "Model/DocumentRecord.h"
#include "Model/VerifiedFileContent.h"

#include <QString>

#include <optional>

// A document to insert or replace together with its text. An upsert replaces the text,
// page map and stored digest as a whole.
struct IndexedDocumentMutation {
    DocumentRecord document;
    // The whole text to store.
    QString text;
    // Sets the document's deep-OCR flag when present; absent keeps the stored flag.
    std::optional<bool> pendingDeepOCR;
    // The digest of the whole file bound to its revision, when the producer computed one.
    std::optional<VerifiedFileContent> verifiedContent;
    // Absent when the text has no pages.
    std::optional<DocumentPageMap> pageMap;

    friend bool operator==(const IndexedDocumentMutation &, const IndexedDocumentMutation &) = default;
};
