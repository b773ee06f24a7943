#pragma once

#include "Extractors/DocumentExtractor.h"

// Web pages (.html, .htm), read in-process by HTMLTextReader from their first
// maximumReadSize bytes.
class HTMLDocumentExtractor final : public DocumentExtractor {
public:
    static constexpr const char *parserVersionTag = "textutil-html-v1";
    // Far beyond any page; the text of the first 64 MiB of markup already passes the
    // extracted-text cap in practice, and the parser's memory stays bounded.
    static constexpr qint64 maximumReadSize = 67'108'864;

    QSet<QString> supportedExtensions() const override;
    QString parserVersion() const override;

    // A longer file gets the note "Truncated: first 64 MB indexed". Throws PosixError when
    // the file cannot be read, and ExtractionError "Unsupported text encoding or binary
    // content" for a file that holds NUL characters.
    ExtractedDocument extract(const QString &path, const CancellationToken &token) const override;
};
