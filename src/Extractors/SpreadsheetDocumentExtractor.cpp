/*
 * Reads an .xlsx workbook in-process. ZIPReader yields only the parts that isTextPart accepts, and
 * the shared-string table is parsed first into its own collector. Its strings are then moved into
 * a second collector, which reads the worksheets in name order and builds the cell text. That text
 * is put in the index's one-line form and passed through the extracted-text cap, along with any
 * truncation note.
 */
#include "Extractors/SpreadsheetDocumentExtractor.h"

#include "Extractors/FileNameOrder.h"
#include "Extractors/SpreadsheetXMLCollector.h"
#include "Extractors/ZIPReader.h"
#include "Model/ExtractionError.h"
#include "Model/TextUtilities.h"
#include "Support/CancellationToken.h"

#include <algorithm>

namespace {

const QString sharedStringsPart = QStringLiteral("xl/sharedStrings.xml");

// Takes the worksheet parts out of the already filtered entries and sorts them with FileNameOrder;
// the stable sort keeps the entries' own order for names that compare equal.
QStringList worksheetsInReadingOrder(const ZIPReader::Entries &parts)
{
    QStringList names;
    for (auto part = parts.keyBegin(); part != parts.keyEnd(); ++part) {
        if (part->startsWith(QLatin1String("xl/worksheets/")))
            names.append(*part);
    }
    const FileNameOrder order;
    std::stable_sort(names.begin(), names.end(),
                     [&](const QString &left, const QString &right) { return order.compare(left, right) < 0; });
    return names;
}

}

QSet<QString> SpreadsheetDocumentExtractor::supportedExtensions() const
{
    return {QStringLiteral("xlsx")};
}

QString SpreadsheetDocumentExtractor::parserVersion() const
{
    return QString::fromLatin1(parserVersionTag);
}

bool SpreadsheetDocumentExtractor::isTextPart(const QString &name)
{
    return name == sharedStringsPart
        || (name.startsWith(QLatin1String("xl/worksheets/sheet")) && name.endsWith(QLatin1String(".xml")));
}

ExtractedDocument SpreadsheetDocumentExtractor::extract(const QString &path, const CancellationToken &token) const
{
    token.throwIfCancelled();
    const ZIPReader::Entries parts = ZIPReader::entries(path, &SpreadsheetDocumentExtractor::isTextPart);

    SpreadsheetXMLCollector sharedStrings(SpreadsheetXMLCollector::Mode::sharedStrings, {});
    // A workbook without a shared-string table is read with an empty one, so every cell of type
    // "s" then gives empty text.
    if (const auto part = parts.constFind(sharedStringsPart); part != parts.constEnd())
        sharedStrings.consume(*part);

    const QStringList worksheets = worksheetsInReadingOrder(parts);
    if (worksheets.isEmpty())
        throw ExtractionError(QStringLiteral("No worksheets in XLSX archive"));

    // The cells collector is built only after the table is complete; takeStrings moves the table
    // out, so sharedStrings holds no strings afterwards.
    SpreadsheetXMLCollector cells(SpreadsheetXMLCollector::Mode::cells, sharedStrings.takeStrings());
    for (const QString &name : worksheets) {
        token.throwIfCancelled();
        cells.consume(parts.value(name));
        // Once the collector is truncated it would skip every later part anyway; breaking here
        // also skips the cancellation checks for those parts.
        if (cells.isTruncated())
            break;
    }

    QStringList notes;
    // Either collector's limit counts: a truncated shared-string table still lets the cells be
    // read, but the note is added.
    if (sharedStrings.isTruncated() || cells.isTruncated())
        notes.append(QStringLiteral("Truncated: spreadsheet text limit reached"));
    TextUtilities::CappedText capped = TextUtilities::cappedExtractedText(TextUtilities::normalizedIndexText(cells.text()), std::move(notes));

    ExtractedDocument document;
    document.text = std::move(capped.text);
    document.parserVersion = parserVersion();
    document.diagnostics = std::move(capped.diagnostics);
    return document;
}
