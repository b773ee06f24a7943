/*
 * Writes a page's text as JSON and reads it back, requiring all four keys.
 */
#include "Model/IndexedPageText.h"

#include "Model/JsonCoding.h"

#include <nlohmann/json.hpp>

void to_json(nlohmann::json &json, const IndexedPageText &page)
{
    json = nlohmann::json {
        {"page", page.page},
        {"totalPages", page.totalPages},
        {"text", JsonCoding::utf8(page.text)},
        {"complete", page.complete},
    };
}

void from_json(const nlohmann::json &json, IndexedPageText &page)
{
    const JsonCoding::ObjectReader reader(json, QStringLiteral("a page text"));
    // Every key is read before page is assigned, so a missing or mistyped key throws and leaves
    // page as it was.
    page = {
        .page = reader.int64("page"),
        .totalPages = reader.int64("totalPages"),
        .text = reader.string("text"),
        .complete = reader.boolean("complete"),
    };
}
