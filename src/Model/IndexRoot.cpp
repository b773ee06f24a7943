/*
 * Hashes an indexed location and converts it to and from JSON; from_json reads the keys to_json
 * writes, shifting the date between the in-memory and JSON epochs.
 */
#include "Model/IndexRoot.h"

#include "Model/JsonCoding.h"

#include <nlohmann/json.hpp>

size_t qHash(const IndexRoot &root, size_t seed) noexcept
{
    // Each optional adds both its presence flag and its value or 0, so an absent lastEventID and a
    // stored 0 hash differently.
    return qHashMulti(seed, root.id, root.path, int(root.mode), root.lastScanAt.has_value(),
                      root.lastScanAt.value_or(0), root.lastEventID.has_value(), root.lastEventID.value_or(0));
}

void to_json(nlohmann::json &json, const IndexRoot &root)
{
    json = nlohmann::json {
        {"id", JsonCoding::uuidText(root.id)},
        {"path", JsonCoding::utf8(root.path)},
        {"mode", JsonCoding::utf8(toString(root.mode))},
    };
    if (root.lastScanAt)
        json["lastScanAt"] = JsonCoding::jsonDate(*root.lastScanAt);
    if (root.lastEventID)
        json["lastEventID"] = *root.lastEventID;
}

void from_json(const nlohmann::json &json, IndexRoot &root)
{
    const JsonCoding::ObjectReader reader(json, QStringLiteral("an indexed location"));
    // The whole root is built before it is assigned, so a throwing read leaves root unchanged.
    root = {
        .id = reader.uuid("id"),
        .path = reader.string("path"),
        .mode = reader.enumeration<IndexingMode>("mode"),
        .lastScanAt = reader.optionalDate("lastScanAt"),
        .lastEventID = reader.optionalUInt64("lastEventID"),
    };
}
