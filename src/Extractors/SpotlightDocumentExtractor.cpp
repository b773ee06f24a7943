/*
 * Registers the formats read through importers and, for each file, checks cancellation and local
 * availability before handing it to a fresh SpotlightTextExtractor under the caller's token.
 */
#include "Extractors/SpotlightDocumentExtractor.h"

#include "Extractors/SpotlightTextExtractor.h"
#include "Support/CancellationToken.h"
#include "Support/CancellationTokenScope.h"
#include "Support/LocalFileAvailability.h"

// Built once on first use; the constructor copies it.
const QSet<QString> &SpotlightDocumentExtractor::standardExtensions()
{
    static const QSet<QString> extensions{
        QStringLiteral("xls"), QStringLiteral("ppt"), QStringLiteral("pages"),
        QStringLiteral("numbers"), QStringLiteral("key"), QStringLiteral("odt"),
        QStringLiteral("ods"), QStringLiteral("odp"), QStringLiteral("rtfd"),
    };
    return extensions;
}

SpotlightDocumentExtractor::SpotlightDocumentExtractor()
    : m_supportedExtensions(standardExtensions())
    , m_parserVersion(QString::fromLatin1(standardParserVersion))
{
}

ExtractedDocument SpotlightDocumentExtractor::extract(const QString &path, const CancellationToken &token) const
{
    // Cancellation is checked first, so a cancelled token throws before the file's availability is
    // examined.
    token.throwIfCancelled();
    LocalFileAvailability::requireDownloaded(path);
    // The importer's runs observe the thread's current token.
    const CancellationTokenScope scope(token);
    // A new extractor per call; "Text importer" heads the diagnostics.
    return SpotlightTextExtractor().extract(path, m_parserVersion, {QStringLiteral("Text importer")});
}
