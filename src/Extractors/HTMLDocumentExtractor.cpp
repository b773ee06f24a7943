/*
 * Turns one HTML file into indexed text. extract reads at most maximumReadSize bytes, notes any
 * truncation, and lets HTMLTextReader decode and collect the page's text. It caps that text with
 * the truncation note added to its diagnostics, and stamps the result with parserVersionTag.
 */
#include "Extractors/HTMLDocumentExtractor.h"

#include "Extractors/FileContents.h"
#include "Extractors/HTMLTextReader.h"
#include "Support/CancellationToken.h"

QSet<QString> HTMLDocumentExtractor::supportedExtensions() const
{
    return {QStringLiteral("html"), QStringLiteral("htm")};
}

QString HTMLDocumentExtractor::parserVersion() const
{
    return QString::fromLatin1(parserVersionTag);
}

ExtractedDocument HTMLDocumentExtractor::extract(const QString &path, const CancellationToken &token) const
{
    token.throwIfCancelled();
    // One byte beyond the limit is asked for so that a longer file can be told from one of exactly
    // the limit. A file of exactly 67,108,864 bytes gives size == maximumReadSize and no note. One
    // byte more gives size 67,108,865, which is cut back and noted.
    QByteArray bytes = FileContents::readPrefix(path, maximumReadSize + 1);
    QStringList notes;
    const bool truncated = bytes.size() > maximumReadSize;
    if (truncated) {
        bytes.truncate(maximumReadSize);
        notes.append(QStringLiteral("Truncated: first 64 MB indexed"));
    }
    TextUtilities::CappedText text = HTMLTextReader::read(bytes, truncated).takeCapped(std::move(notes));

    ExtractedDocument document;
    document.text = std::move(text.text);
    document.parserVersion = parserVersion();
    document.diagnostics = std::move(text.diagnostics);
    return document;
}
