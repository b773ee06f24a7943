#pragma once

#include "Extractors/DocumentExtractor.h"

// PowerPoint presentations in the Office Open XML format (.pptx), read in-process: the
// slide parts, then the speaker-notes parts, each group in the order a file manager lists
// their names (slide2 before slide10), through one OOXMLTextCollector, as one line of
// words. A file over 500 MB, or an archive without a slide or notes part, yields an empty
// text with a note saying why, so it is recorded as skipped; an archive the ZIP reader
// refuses fails with the reader's reason.
class PresentationDocumentExtractor final : public DocumentExtractor {
public:
    static constexpr const char *parserVersionTag = "pptx-zip-v3";
    static constexpr qint64 maximumFileSize = 524'288'000;

    QSet<QString> supportedExtensions() const override;
    QString parserVersion() const override;

    // Notes of the empty results: "skipped: file exceeds 500 MB limit", "no slide entries
    // found". Fails with PosixError when the file cannot be read, with the reader's
    // ZIPError when it is no archive the reader accepts, and with the parser's
    // XMLParseError (or ExtractionError "Malformed document XML") when a slide or notes part
    // is not well-formed. Reaching the collector's cap is no failure: "Truncated: extracted
    // text limit reached". Cancellation is noticed between parts.
    ExtractedDocument extract(const QString &path, const CancellationToken &token) const override;

    // The entries of a presentation that carry text: slides and their notes.
    static bool isTextPart(const QString &name);
};
