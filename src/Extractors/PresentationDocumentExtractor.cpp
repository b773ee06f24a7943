/*
 * Reads the text of a .pptx file in-process. It first checks the file's size with stat, then asks
 * the ZIP reader for the entries that isTextPart accepts and sorts them with slides ahead of
 * notes. Each entry then goes through its own XMLEventParser, all into one shared
 * OOXMLTextCollector, and the loop stops once the collector reports truncation. The collected text
 * is normalized and capped, and the truncation note is carried into the diagnostics.
 */
#include "Extractors/PresentationDocumentExtractor.h"

#include "Extractors/FileNameOrder.h"
#include "Extractors/OOXMLTextCollector.h"
#include "Extractors/XMLEventParser.h"
#include "Extractors/ZIPReader.h"
#include "Model/ExtractionError.h"
#include "Model/PosixError.h"
#include "Model/TextUtilities.h"
#include "Support/CancellationToken.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

namespace {

// The prefix that separates notes parts from slide parts when sorting. It matches every notes
// entry that isTextPart accepts.
const QLatin1String notesFolder("ppt/notesSlides/");

// Slides before notes; within each, as a file manager sorts names.
QStringList partsInReadingOrder(QStringList names)
{
    const FileNameOrder order;
    std::stable_sort(names.begin(), names.end(), [&](const QString &left, const QString &right) {
        const bool leftIsNotes = left.startsWith(notesFolder);
        const bool rightIsNotes = right.startsWith(notesFolder);
        // When exactly one of the two is a notes part, the left one sorts first only if the right
        // one is notes. So "ppt/slides/slide3.xml" comes before "ppt/notesSlides/notesSlide1.xml".
        // Because the sort is stable, ties keep the ZIP reader's order.
        if (leftIsNotes != rightIsNotes)
            return rightIsNotes;
        return order.compare(left, right) < 0;
    });
    return names;
}

}

QSet<QString> PresentationDocumentExtractor::supportedExtensions() const
{
    return {QStringLiteral("pptx")};
}

QString PresentationDocumentExtractor::parserVersion() const
{
    return QString::fromLatin1(parserVersionTag);
}

bool PresentationDocumentExtractor::isTextPart(const QString &name)
{
    // "ppt/slides/slide1.xml" passes this test. "ppt/slides/_rels/slide1.xml.rels" fails both the
    // prefix and the ".xml" suffix.
    return (name.startsWith(QLatin1String("ppt/slides/slide"))
            || name.startsWith(QLatin1String("ppt/notesSlides/notesSlide")))
        && name.endsWith(QLatin1String(".xml"));
}

ExtractedDocument PresentationDocumentExtractor::extract(const QString &path, const CancellationToken &token) const
{
    ExtractedDocument document;
    document.parserVersion = parserVersion();

    struct stat status {};
    // The size is checked before the archive is opened, so an oversized file is never
    // decompressed.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        throw PosixError::fromErrno(errno);
    // The comparison is strict: a file of exactly maximumFileSize bytes is still read.
    if (status.st_size > maximumFileSize) {
        document.diagnostics = {QStringLiteral("skipped: file exceeds 500 MB limit")};
        return document;
    }

    // An archive the reader refuses fails, as it does for the other Office types: recorded as
    // skipped, a damaged presentation would never show among the failed files.
    const ZIPReader::Entries parts = ZIPReader::entries(path, &PresentationDocumentExtractor::isTextPart);
    // The result is empty when no entry passed isTextPart.
    if (parts.isEmpty()) {
        document.diagnostics = {QStringLiteral("no slide entries found")};
        return document;
    }

    OOXMLTextCollector collector;
    for (const QString &name : partsInReadingOrder(parts.keys())) {
        // Cancellation is checked before each part, never while a part is being parsed.
        token.throwIfCancelled();
        if (collector.isTruncated())
            break;
        XMLEventParser parser;
        // An abort at the cap is the collector's own doing, not a malformed part.
        if (!parser.parse(parts.value(name), collector) && !collector.isTruncated()) {
            if (parser.error())
                throw *parser.error();
            throw ExtractionError(QStringLiteral("Malformed document XML"));
        }
        // This second check leaves out the remaining parts once this part has filled the
        // collector.
        if (collector.isTruncated())
            break;
    }

    QStringList notes;
    if (collector.isTruncated())
        notes.append(QStringLiteral("Truncated: extracted text limit reached"));
    // The truncation note enters the capping step, so it is kept alongside any note the cap adds.
    TextUtilities::CappedText capped =
        TextUtilities::cappedExtractedText(TextUtilities::normalizedIndexText(collector.text()), std::move(notes));
    document.text = std::move(capped.text);
    document.diagnostics = std::move(capped.diagnostics);
    return document;
}
