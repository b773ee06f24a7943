#pragma once

#include "Extractors/DocumentExtractor.h"
#include "Extractors/SpotlightTextExtractor.h"
#include "Support/CommandRunner.h"

#include <memory>

// Rich Text files (.rtf). The system's converter of such files is RTFReader, in-process;
// when it cannot read a file that looks like RTF (groups nested beyond its limit, a read
// error), unrtf is tried, and when that fails too, the Spotlight text extractor. A file
// that does not begin like RTF at all goes straight to Spotlight: unrtf reads any bytes as
// RTF and would index a binary file's junk. An empty file is an empty document.
class RTFDocumentExtractor final : public DocumentExtractor {
public:
    static constexpr const char *parserVersionTag = "textutil-rtf-v1";

    explicit RTFDocumentExtractor(
        std::shared_ptr<const CommandRunning> runner = std::make_shared<const CommandRunner>(),
        SpotlightTextExtractor fallback = SpotlightTextExtractor());

    QSet<QString> supportedExtensions() const override;
    QString parserVersion() const override;

    // Text read in-process carries no note, text from unrtf "fallback: unrtf"; the
    // Spotlight fallback's result starts its notes with "fallback: text importer". Only the
    // fallback's errors reach the caller, and CancellationError, which stops every step.
    ExtractedDocument extract(const QString &path, const CancellationToken &token) const override;

private:
    std::shared_ptr<const CommandRunning> m_runner;
    SpotlightTextExtractor m_fallback;
};
