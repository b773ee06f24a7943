/*
 * Converts worker events to and from JSON. to_json writes only the fields that hold a value, and
 * from_json reads each field as optional through JsonCoding's object reader.
 */
#include "Extractors/ExtractionWorkerEvent.h"

#include "Model/JsonCoding.h"

#include <nlohmann/json.hpp>

namespace ExtractionWorker {

void to_json(nlohmann::json &json, const Event &event)
{
    // Starting from an empty object makes an event without any fields encode as {} rather than as
    // null.
    json = nlohmann::json::object();
    if (event.page)
        json["page"] = *event.page;
    if (event.progress)
        json["progress"] = *event.progress;
    if (event.result)
        json["result"] = *event.result;
    // The error sentence is a QString and is converted to UTF-8 before it is stored in the JSON.
    if (event.error)
        json["error"] = JsonCoding::utf8(*event.error);
    if (event.waiting)
        json["waiting"] = *event.waiting;
}

void from_json(const nlohmann::json &json, Event &event)
{
    const JsonCoding::ObjectReader reader(json, QStringLiteral("an extraction worker event"));
    // Every field is optional, so an object with none of the five keys decodes to an empty Event
    // without error.
    event = {
        .page = reader.optionalRecord<IndexedPageText>("page"),
        .progress = reader.optionalRecord<OCRProgress>("progress"),
        .result = reader.optionalRecord<ExtractedDocument>("result"),
        .error = reader.optionalString("error"),
        .waiting = reader.optionalBoolean("waiting"),
    };
}

}
