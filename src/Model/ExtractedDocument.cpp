/*
 * Decides the status a finished extraction gives its document and converts the extraction result
 * to and from JSON. The OCR checkpoint and the page map appear in the JSON only when set and are
 * read back as optional records, while every other key is required.
 */
#include "Model/ExtractedDocument.h"

#include "Model/JsonCoding.h"

#include <nlohmann/json.hpp>

ExtractionStatus ExtractedDocument::status() const
{
    // Any character at all, white space included, counts as text.
    if (!text.isEmpty())
        return ExtractionStatus::indexed;
    // With no text, a note containing "skipped:" or "malformed archive" in any case, or one
    // starting with lower-case "no ", marks the document skipped. startsWith is case-sensitive
    // here, so "No pages found" does not match.
    for (const QString &diagnostic : diagnostics) {
        if (diagnostic.contains(QLatin1String("skipped:"), Qt::CaseInsensitive)
            || diagnostic.contains(QLatin1String("malformed archive"), Qt::CaseInsensitive)
            || diagnostic.startsWith(QLatin1String("no ")))
            return ExtractionStatus::skipped;
    }
    // Empty text without such a note still counts as indexed, so an empty but successful
    // extraction is stored as indexed.
    return ExtractionStatus::indexed;
}

void to_json(nlohmann::json &json, const ExtractedDocument &document)
{
    json = nlohmann::json {
        {"text", JsonCoding::utf8(document.text)},
        {"parserVersion", JsonCoding::utf8(document.parserVersion)},
        {"diagnostics", JsonCoding::stringList(document.diagnostics)},
        {"needsDeepOCR", document.needsDeepOCR},
    };
    if (document.ocrCheckpoint)
        json["ocrCheckpoint"] = *document.ocrCheckpoint;
    if (document.pageMap)
        json["pageMap"] = *document.pageMap;
}

void from_json(const nlohmann::json &json, ExtractedDocument &document)
{
    const JsonCoding::ObjectReader reader(json, QStringLiteral("an extracted document"));
    document = {
        .text = reader.string("text"),
        .parserVersion = reader.string("parserVersion"),
        .diagnostics = reader.stringList("diagnostics"),
        .needsDeepOCR = reader.boolean("needsDeepOCR"),
        .ocrCheckpoint = reader.optionalRecord<OCRPageCheckpoint>("ocrCheckpoint"),
        .pageMap = reader.optionalRecord<DocumentPageMap>("pageMap"),
    };
}
