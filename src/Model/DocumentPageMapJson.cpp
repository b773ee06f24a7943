/*
 * Converts page spans and page maps to and from JSON objects through nlohmann's to_json and
 * from_json hooks. Writing builds each object straight from the fields, with the spans as an array
 * in list order. Reading goes through a JsonCoding::ObjectReader named for what it reads, and a
 * span's own decoding error is passed on through the page map's reader with context added.
 */
#include "Model/DocumentPageMap.h"

#include "Model/JsonCoding.h"
#include "Model/JsonDecodingError.h"

#include <nlohmann/json.hpp>

void to_json(nlohmann::json &json, const DocumentPageMap::Span &span)
{
    json = nlohmann::json {
        {"page", span.page},
        {"location", span.location},
        {"length", span.length},
        {"complete", span.complete},
    };
}

void from_json(const nlohmann::json &json, DocumentPageMap::Span &span)
{
    const JsonCoding::ObjectReader reader(json, QStringLiteral("a page span"));
    span = {
        .page = reader.int64("page"),
        .location = reader.int64("location"),
        .length = reader.int64("length"),
        .complete = reader.boolean("complete"),
    };
}

void to_json(nlohmann::json &json, const DocumentPageMap &map)
{
    nlohmann::json spans = nlohmann::json::array();
    for (const DocumentPageMap::Span &span : map.spans)
        spans.push_back(span);
    json = nlohmann::json {
        {"totalPages", map.totalPages},
        {"spans", std::move(spans)},
    };
}

void from_json(const nlohmann::json &json, DocumentPageMap &map)
{
    const JsonCoding::ObjectReader reader(json, QStringLiteral("a page map"));
    const qint64 totalPages = reader.int64("totalPages");
    // "spans" must be present and hold a JSON array; any other value is reported before a single
    // span is read.
    const nlohmann::json &spans = reader.required("spans");
    if (!spans.is_array())
        reader.fail(QStringLiteral("the value of \"spans\" is not a list"));
    QList<DocumentPageMap::Span> decoded;
    decoded.reserve(qsizetype(spans.size()));
    for (const nlohmann::json &span : spans) {
        // Each span decodes through the Span from_json above; its JsonDecodingError is caught only
        // to report it again with "in \"spans\": " before its message, so the message says which
        // list the bad span came from.
        try {
            decoded.append(span.get<DocumentPageMap::Span>());
        } catch (const JsonDecodingError &error) {
            reader.fail(QStringLiteral("in \"spans\": %1").arg(error.message()));
        }
    }
    // The map is assigned in one step after the loop, with totalPages exactly as read and the
    // spans in the order they appear.
    map = {.totalPages = totalPages, .spans = std::move(decoded)};
}
