#pragma once

#include "Extractors/DocumentExtractor.h"

// Office Open XML workbooks (.xlsx), read in-process: the shared-string table, then every
// worksheet part in the order a file manager lists their names (sheet2 before sheet10),
// through one SpreadsheetXMLCollector, as one line of cell texts.
class SpreadsheetDocumentExtractor final : public DocumentExtractor {
public:
    static constexpr const char *parserVersionTag = "xlsx-ooxml-v2";

    QSet<QString> supportedExtensions() const override;
    QString parserVersion() const override;

    // Fails with the ZIP reader's errors unchanged, the parser's XMLParseError (or
    // ExtractionError "Malformed spreadsheet XML") for a part that is not well-formed, and
    // ExtractionError "No worksheets in XLSX archive". Reaching a text limit is no failure:
    // the text read so far comes with "Truncated: spreadsheet text limit reached".
    // Cancellation is noticed between worksheets.
    ExtractedDocument extract(const QString &path, const CancellationToken &token) const override;

    // The entries of a workbook that carry text.
    static bool isTextPart(const QString &name);
};
