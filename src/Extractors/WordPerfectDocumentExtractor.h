#pragma once

#include "Extractors/DocumentExtractor.h"
#include "Extractors/SpotlightTextExtractor.h"
#include "Extractors/WordPerfectConverter.h"
#include "Support/CommandRunner.h"

#include <memory>

// WordPerfect documents (.wpd): libwpd's text converter first ("WordPerfect document
// parser"), then the text importer ("text importer"), then the printable runs
// that strings finds anywhere in the file ("strings fallback"). A password-protected
// document ends the extraction at once: no other reader can read it either.
class WordPerfectDocumentExtractor final : public DocumentExtractor {
public:
    static constexpr const char *standardParserVersion = "libwpd-wpd-v2";

    explicit WordPerfectDocumentExtractor(
        QSet<QString> supportedExtensions = {QStringLiteral("wpd")},
        QString parserVersion = QString::fromLatin1(standardParserVersion),
        SpotlightTextExtractor spotlight = SpotlightTextExtractor(),
        std::shared_ptr<const CommandRunning> runner = std::make_shared<const CommandRunner>(),
        std::shared_ptr<const WordPerfectConverting> converter = std::make_shared<const WordPerfectConverter>());

    QSet<QString> supportedExtensions() const override { return m_supportedExtensions; }
    QString parserVersion() const override { return m_parserVersion; }
    const SpotlightTextExtractor &spotlight() const { return m_spotlight; }
    const std::shared_ptr<const CommandRunning> &runner() const { return m_runner; }
    const std::shared_ptr<const WordPerfectConverting> &converter() const { return m_converter; }

    // The converter's text, even when empty; else the Spotlight importer's; else strings'
    // when not empty after clean-up. Throws WordPerfectConversionError::passwordProtected()
    // for a protected document, the strings run's error when strings fails, the Spotlight
    // step's error when strings finds nothing, and CancellationError once token is
    // cancelled. Every other error of the converter or of Spotlight leads to the next step.
    ExtractedDocument extract(const QString &path, const CancellationToken &token) const override;

private:
    ExtractedDocument document(const QString &text, const QString &diagnostic) const;

    QSet<QString> m_supportedExtensions;
    QString m_parserVersion;
    SpotlightTextExtractor m_spotlight;
    std::shared_ptr<const CommandRunning> m_runner;
    std::shared_ptr<const WordPerfectConverting> m_converter;
};
