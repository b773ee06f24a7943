#pragma once

#include "Extractors/DocumentExtractor.h"
#include "Extractors/SpotlightTextExtractor.h"
#include "Support/CommandRunner.h"

#include <memory>

// Legacy Word documents (.doc, Word 97-2003 and older), read by the system's tools in a
// fixed order: antiword, then catdoc, then the Spotlight importer. Each result names its
// source in the diagnostics ("antiword", "catdoc", or "fallback: text importer" and what the
// importer adds); a tool that fails writes one line to the system log and hands over to the
// next. Any file with a .doc name may arrive here, so catdoc, which would pass anything
// that is not a Word or RTF document through as text, only sees files that begin like one;
// a file antiword cannot read that does not fails with "The file is neither a Word nor an
// RTF document."
class LegacyWordDocumentExtractor final : public DocumentExtractor {
public:
    static constexpr const char *standardParserVersion = "textutil-doc-v1";

    explicit LegacyWordDocumentExtractor(QSet<QString> supportedExtensions = {QStringLiteral("doc")},
                                         QString parserVersion = QString::fromLatin1(standardParserVersion),
                                         std::shared_ptr<const CommandRunning> runner = std::make_shared<const CommandRunner>(),
                                         SpotlightTextExtractor fallback = SpotlightTextExtractor());

    QSet<QString> supportedExtensions() const override { return m_supportedExtensions; }
    QString parserVersion() const override { return m_parserVersion; }
    const std::shared_ptr<const CommandRunning> &runner() const { return m_runner; }
    const SpotlightTextExtractor &fallback() const { return m_fallback; }

    // antiword's text as soon as antiword writes anything at all, even only white space (the
    // text is then empty); else, for a file that begins like a Word or RTF document,
    // catdoc's when not empty after clean-up, else the fallback's document or its error. Throws CancellationError when token is cancelled, never turning
    // it into the next step.
    ExtractedDocument extract(const QString &path, const CancellationToken &token) const override;

private:
    ExtractedDocument document(const QString &text, const QStringList &diagnostics) const;

    QSet<QString> m_supportedExtensions;
    QString m_parserVersion;
    std::shared_ptr<const CommandRunning> m_runner;
    SpotlightTextExtractor m_fallback;
};
