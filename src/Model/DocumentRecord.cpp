/*
 * Turns a DocumentRecord into a JSON object keyed by its field names and back. Texts go out as
 * UTF-8, dates through JsonCoding::jsonDate, and the extraction status as its toString text.
 * Optional fields are written only when they hold a value, and from_json reads them with the
 * optional readers while every other key goes through a required reader.
 */
#include "Model/DocumentRecord.h"

#include "Model/JsonCoding.h"

#include <nlohmann/json.hpp>

void to_json(nlohmann::json &json, const DocumentRecord &document)
{
    using JsonCoding::utf8;
    json = nlohmann::json::object();
    // A record not yet stored has no id, so the key is left out rather than written as null;
    // from_json reads it back with optionalInt64.
    if (document.id)
        json["id"] = *document.id;
    json["rootPath"] = utf8(document.rootPath);
    json["path"] = utf8(document.path);
    json["fileName"] = utf8(document.fileName);
    json["fileType"] = utf8(document.fileType);
    if (document.volumeIdentifier)
        json["volumeIdentifier"] = utf8(*document.volumeIdentifier);
    if (document.fileIdentifier)
        json["fileIdentifier"] = utf8(*document.fileIdentifier);
    json["size"] = document.size;
    json["modifiedAt"] = JsonCoding::jsonDate(document.modifiedAt);
    json["fingerprint"] = utf8(document.fingerprint);
    json["parserVersion"] = utf8(document.parserVersion);
    json["lastIndexedAt"] = JsonCoding::jsonDate(document.lastIndexedAt);
    json["lastSeenAt"] = JsonCoding::jsonDate(document.lastSeenAt);
    // Written as the status's identifier text, such as "skipped", which the exact, case-sensitive
    // fromString counterpart matches.
    json["extractionStatus"] = utf8(toString(document.extractionStatus));
    if (document.errorMessage)
        json["errorMessage"] = utf8(*document.errorMessage);
}

void from_json(const nlohmann::json &json, DocumentRecord &document)
{
    const JsonCoding::ObjectReader reader(json, QStringLiteral("a document record"));
    // Designated initialisers must follow DocumentRecord's declaration order, so a field added or
    // moved there needs the same place here; every field is reassigned, so nothing of the previous
    // record remains.
    document = {
        .id = reader.optionalInt64("id"),
        .rootPath = reader.string("rootPath"),
        .path = reader.string("path"),
        .fileName = reader.string("fileName"),
        .fileType = reader.string("fileType"),
        .volumeIdentifier = reader.optionalString("volumeIdentifier"),
        .fileIdentifier = reader.optionalString("fileIdentifier"),
        .size = reader.int64("size"),
        .modifiedAt = reader.date("modifiedAt"),
        .fingerprint = reader.string("fingerprint"),
        .parserVersion = reader.string("parserVersion"),
        .lastIndexedAt = reader.date("lastIndexedAt"),
        .lastSeenAt = reader.date("lastSeenAt"),
        .extractionStatus = reader.enumeration<ExtractionStatus>("extractionStatus"),
        .errorMessage = reader.optionalString("errorMessage"),
    };
}
