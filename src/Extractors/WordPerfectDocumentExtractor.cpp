/*
 * Extracts a WordPerfect document's text by trying three readers in turn: the WordPerfect
 * converter's text output, then the Spotlight text importer, then the strings tool. Each success
 * goes through document(), which caps the text and records which reader produced it. The token is
 * made the thread's current one for the whole run and is checked before each fallback.
 */
#include "Extractors/WordPerfectDocumentExtractor.h"

#include "Extractors/SystemTextTools.h"
#include "Model/TextUtilities.h"
#include "Support/CancellationToken.h"
#include "Support/CancellationTokenScope.h"

#include <exception>

WordPerfectDocumentExtractor::WordPerfectDocumentExtractor(QSet<QString> supportedExtensions, QString parserVersion,
                                                           SpotlightTextExtractor spotlight,
                                                           std::shared_ptr<const CommandRunning> runner,
                                                           std::shared_ptr<const WordPerfectConverting> converter)
    : m_supportedExtensions(std::move(supportedExtensions))
    , m_parserVersion(std::move(parserVersion))
    , m_spotlight(std::move(spotlight))
    , m_runner(std::move(runner))
    , m_converter(std::move(converter))
{
}

ExtractedDocument WordPerfectDocumentExtractor::extract(const QString &path, const CancellationToken &token) const
{
    // The converter and the tools observe the thread's current token.
    const CancellationTokenScope scope(token);

    try {
        const QByteArray converted = m_converter->convert(path, WordPerfectConversionFormat::textFormat);
        // The converter's text is kept even when clean-up leaves it empty; only a thrown error
        // moves on to the next reader.
        return document(SystemTextTools::cleanedText(SystemTextTools::decodedOutput(converted)),
                        QStringLiteral("WordPerfect document parser"));
    } catch (const WordPerfectConversionError &) {
        // Caught before the general MaroviError, so a protected document ends the extraction
        // instead of falling through.
        throw;
    } catch (const MaroviError &) {
        // Any other failure of the converter leaves the document to the next reader.
    }

    token.throwIfCancelled();
    // Kept so that, when strings finds nothing, the importer's failure is what the caller sees.
    std::exception_ptr spotlightError;
    try {
        return m_spotlight.extract(path, m_parserVersion, {QStringLiteral("text importer")});
    } catch (const MaroviError &) {
        spotlightError = std::current_exception();
    }

    token.throwIfCancelled();
    const SystemTextTools::Tool &strings = SystemTextTools::strings();
    // Errors from the strings run are not caught and leave extract unchanged.
    const QString text = SystemTextTools::cleanedText(
        SystemTextTools::decodedOutput(m_runner->run(strings.executable, strings.arguments(path), strings.timeout)));
    if (text.isEmpty())
        std::rethrow_exception(spotlightError);
    return document(text, QStringLiteral("strings fallback"));
}

ExtractedDocument WordPerfectDocumentExtractor::document(const QString &text, const QString &diagnostic) const
{
    // The reader's name is passed in as the first diagnostic; capping returns both the text and
    // the diagnostics that are stored.
    TextUtilities::CappedText capped = TextUtilities::cappedExtractedText(text, {diagnostic});
    ExtractedDocument document;
    document.text = std::move(capped.text);
    document.parserVersion = m_parserVersion;
    document.diagnostics = std::move(capped.diagnostics);
    return document;
}
