#pragma once

#include "Extractors/DocumentExtractor.h"

// Word documents in the Office Open XML format (.docx), read in-process: the body, then
// comments, endnotes, footers, footnotes and headers in the order a file manager lists
// their names (case ignored, numbers by value: header10 after header9), all through one
// OOXMLTextCollector, as one line of words.
class DOCXDocumentExtractor final : public DocumentExtractor {
public:
    static constexpr const char *parserVersionTag = "docx-ooxml-v3";

    QSet<QString> supportedExtensions() const override;
    QString parserVersion() const override;
    // Fails with the ZIP reader's errors unchanged, ExtractionError "No document body in
    // DOCX archive" when word/document.xml is absent or unreadable, and the parser's
    // XMLParseError (or ExtractionError "Malformed document XML") when any part read is
    // not well-formed. Cancellation is noticed between parts.
    ExtractedDocument extract(const QString &path, const CancellationToken &token) const override;

    // The entries of a Word archive that carry text.
    static bool isTextPart(const QString &name);
};
