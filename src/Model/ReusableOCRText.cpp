/*
 * Builds an extraction result from an identical file's stored OCR text, moving its text, parser
 * version and page map in.
 */
#include "Model/ReusableOCRText.h"

ExtractedDocument reusedOCRDocument(ReusableOCRText reusable, OCRPageCheckpoint checkpoint)
{
    static const QString note = QStringLiteral("OCR reused from an identical file");
    ExtractedDocument document;
    if (reusable.diagnostics)
        document.diagnostics.append(*reusable.diagnostics);
    // Searching the joined notes adds the note only when absent, so reusing a reused result keeps
    // one copy.
    if (!document.diagnostics.join(u'\n').contains(note))
        document.diagnostics.append(note);
    document.text = std::move(reusable.text);
    document.parserVersion = std::move(reusable.parserVersion);
    document.needsDeepOCR = false;
    document.ocrCheckpoint = std::move(checkpoint);
    document.pageMap = std::move(reusable.pageMap);
    return document;
}
