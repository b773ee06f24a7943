#pragma once

#include "Extractors/DocumentExtractor.h"

// The registry entry for the formats the system has no parser of its own for: Excel and
// PowerPoint 97-2003, OpenDocument, Pages, Numbers and Keynote documents and RTFD
// packages, read by their importers through a SpotlightTextExtractor with a new
// CommandRunner. Four of its types (rtfd, pages, numbers, key) are packages: folders that
// the scanner hands over as one file.
class SpotlightDocumentExtractor final : public DocumentExtractor {
public:
    static const QSet<QString> &standardExtensions();
    static constexpr const char *standardParserVersion = "spotlight-documents-v1";

    SpotlightDocumentExtractor();

    QSet<QString> supportedExtensions() const override { return m_supportedExtensions; }
    QString parserVersion() const override { return m_parserVersion; }

    // The importer's document with the diagnostics "Text importer" and the importer's
    // name; fails as SpotlightTextExtractor::extract does, after CancellationError when
    // token is already cancelled (no importer is started then) and the online-only error.
    ExtractedDocument extract(const QString &path, const CancellationToken &token) const override;

private:
    QSet<QString> m_supportedExtensions;
    QString m_parserVersion;
};
