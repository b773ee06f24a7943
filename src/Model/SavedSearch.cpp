/*
 * Writes a SavedSearch as a JSON object and reads it back through an ObjectReader; id, mode and
 * date go through JsonCoding's uuid, enumeration and date helpers on both sides, so a change to
 * one form belongs in both.
 */
#include "Model/SavedSearch.h"

#include "Model/JsonCoding.h"

#include <nlohmann/json.hpp>

void to_json(nlohmann::json &json, const SavedSearch &search)
{
    json = nlohmann::json {
        {"id", JsonCoding::uuidText(search.id)},
        {"name", JsonCoding::utf8(search.name)},
        {"query", JsonCoding::utf8(search.query)},
        {"mode", JsonCoding::utf8(toString(search.mode))},
        {"savedAt", JsonCoding::jsonDate(search.savedAt)},
    };
}

void from_json(const nlohmann::json &json, SavedSearch &search)
{
    const JsonCoding::ObjectReader reader(json, QStringLiteral("a saved search"));
    search = {
        .id = reader.uuid("id"),
        .name = reader.string("name"),
        .query = reader.string("query"),
        .mode = reader.enumeration<SearchMode>("mode"),
        .savedAt = reader.date("savedAt"),
    };
}
