/*
 * Reads a Word archive in-process. It takes the text-carrying ZIP entries, requires the body among
 * them and feeds each part in reading order to one shared OOXMLTextCollector, using a fresh
 * XMLEventParser per part. Once the collector reports that it hit its cap, no further parts are
 * read. The gathered text is then normalized and capped, and the version tag and diagnostics are
 * stored with it.
 */
#include "Extractors/DOCXDocumentExtractor.h"

#include "Extractors/FileNameOrder.h"
#include "Extractors/OOXMLTextCollector.h"
#include "Extractors/XMLEventParser.h"
#include "Extractors/ZIPReader.h"
#include "Model/ExtractionError.h"
#include "Model/TextUtilities.h"
#include "Support/CancellationToken.h"

#include <algorithm>

namespace {

// The one part that must exist; it is matched exactly in the filter, the presence check and the
// ordering.
const QString bodyPart = QStringLiteral("word/document.xml");

// Body first; the rest as a file manager sorts names: case ignored, digit runs by value.
QStringList partsInReadingOrder(QStringList names)
{
    // For example, header10, document, header9 and comments come out as document, comments,
    // header9, header10.
    const FileNameOrder order;
    // The body is removed and then prepended, so this relies on extract having checked that it is
    // present.
    names.removeOne(bodyPart);
    // A stable sort keeps names that compare equal in their incoming order.
    std::stable_sort(names.begin(), names.end(),
                     [&](const QString &left, const QString &right) { return order.compare(left, right) < 0; });
    names.prepend(bodyPart);
    return names;
}

}

QSet<QString> DOCXDocumentExtractor::supportedExtensions() const
{
    return {QStringLiteral("docx")};
}

QString DOCXDocumentExtractor::parserVersion() const
{
    return QString::fromLatin1(parserVersionTag);
}

bool DOCXDocumentExtractor::isTextPart(const QString &name)
{
    static const QStringList exactNames{bodyPart, QStringLiteral("word/footnotes.xml"),
                                        QStringLiteral("word/endnotes.xml"), QStringLiteral("word/comments.xml")};
    if (exactNames.contains(name))
        return true;
    // Numbered parts such as word/header1.xml or word/footer3.xml are matched by prefix and
    // suffix, not by exact name.
    return (name.startsWith(QLatin1String("word/header")) || name.startsWith(QLatin1String("word/footer")))
        && name.endsWith(QLatin1String(".xml"));
}

ExtractedDocument DOCXDocumentExtractor::extract(const QString &path, const CancellationToken &token) const
{
    // Checked first, so a cancelled request never opens the archive.
    token.throwIfCancelled();
    // Only entries that isTextPart accepts are loaded, so every other part of the archive is
    // skipped.
    const ZIPReader::Entries parts = ZIPReader::entries(path, &DOCXDocumentExtractor::isTextPart);
    if (!parts.contains(bodyPart))
        throw ExtractionError(QStringLiteral("No document body in DOCX archive"));

    OOXMLTextCollector collector;
    for (const QString &name : partsInReadingOrder(parts.keys())) {
        token.throwIfCancelled();
        if (collector.isTruncated())
            break;
        // A new parser for each part, while the collector is shared, so text accumulates across
        // parts in reading order.
        XMLEventParser parser;
        // An abort at the cap is the collector's own doing, not a malformed part.
        if (!parser.parse(parts.value(name), collector) && !collector.isTruncated()) {
            // The parser's own error, when it has one, is preferred over the generic sentence.
            if (parser.error())
                throw *parser.error();
            throw ExtractionError(QStringLiteral("Malformed document XML"));
        }
        // Stops right after the part that reached the cap, so the later parts are never parsed.
        if (collector.isTruncated())
            break;
    }

    QStringList diagnostics{QStringLiteral("OOXML: body, headers, footers, notes and comments")};
    if (collector.isTruncated())
        diagnostics.append(QStringLiteral("Truncated: extracted text limit reached"));
    // cappedExtractedText may trim the normalized text further and returns the diagnostics to keep
    // with it.
    TextUtilities::CappedText capped = TextUtilities::cappedExtractedText(TextUtilities::normalizedIndexText(collector.text()), diagnostics);

    ExtractedDocument document;
    document.text = std::move(capped.text);
    // Storing the tag lets a changed parserVersionTag cause every .docx to be extracted again.
    document.parserVersion = parserVersion();
    document.diagnostics = std::move(capped.diagnostics);
    return document;
}
