/*
 * Defines the JSON schema that the local model's answer must follow. It also checks each answer
 * again against the schema's central rules, since a model may ignore the format.
 */
#include "App/AI/LocalModelSearchResponse.h"

#include "App/AI/OllamaClientError.h"

namespace LocalModelSearchResponse {

nlohmann::json schema()
{
    // minItems and maxItems use the same bounds that alternatives enforces below, so the schema
    // and the check share one pair of limits.
    return {
        {"type", "object"},
        {"description", "Close alternative search terms for one document topic"},
        {"properties",
         {{"alternatives",
           {{"type", "array"},
            {"description", "One to five short terms or phrases for the requested document's central topic. Omit "
                            "names, dates and generic filler."},
            {"items", {{"type", "string"}}},
            {"minItems", minimumAlternatives},
            {"maxItems", maximumAlternatives}}}}},
        {"required", {"alternatives"}},
    };
}

QStringList alternatives(const QString &answer)
{
    const QByteArray text = answer.toUtf8();
    const nlohmann::json decoded
        = nlohmann::json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    // Keys other than "alternatives" are not read.
    const auto found = decoded.is_object() ? decoded.find("alternatives") : decoded.end();
    QStringList alternatives;
    // The size is checked before the items, so six strings fail even if all are strings, and an
    // empty array fails too.
    bool readable = found != decoded.end() && found->is_array() && qsizetype(found->size()) >= minimumAlternatives
        && qsizetype(found->size()) <= maximumAlternatives;
    if (readable) {
        for (const nlohmann::json &alternative : *found) {
            // One non-string item rejects the whole answer, not only that item.
            if (!alternative.is_string()) {
                readable = false;
                break;
            }
            alternatives.append(QString::fromStdString(alternative.get<std::string>()));
        }
    }
    if (!readable)
        throw OllamaClientError::invalidResponse(
            QStringLiteral("The local model's answer is not one to five alternative search terms."));
    return alternatives;
}

}
