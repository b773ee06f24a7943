/*
 * Writes OCR progress as a JSON object and reads it back, requiring all three fields; the page
 * counts pass as 64-bit integers and the file name as UTF-8 text.
 */
#include "Model/OCRProgress.h"

#include "Model/JsonCoding.h"

#include <nlohmann/json.hpp>

void to_json(nlohmann::json &json, const OCRProgress &progress)
{
    json = nlohmann::json {
        {"fileName", JsonCoding::utf8(progress.fileName)},
        {"completedPages", progress.completedPages},
        {"totalPages", progress.totalPages},
    };
}

void from_json(const nlohmann::json &json, OCRProgress &progress)
{
    const JsonCoding::ObjectReader reader(json, QStringLiteral("OCR progress"));
    progress = {
        .fileName = reader.string("fileName"),
        .completedPages = reader.int64("completedPages"),
        .totalPages = reader.int64("totalPages"),
    };
}
