#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

// The answer the local model must give the AI search planner: close alternative wording
// for one document topic, one to five short terms. The server is told the schema, but a
// model may still answer otherwise, so every answer is checked again on arrival.
namespace LocalModelSearchResponse {

inline constexpr qsizetype minimumAlternatives = 1;
inline constexpr qsizetype maximumAlternatives = 5;

// The JSON schema sent as the chat call's format, with the descriptions the model reads.
nlohmann::json schema();

// The alternatives of an answer, in the model's order and spelling. Throws
// OllamaClientError::invalidResponse for anything but an object whose "alternatives" is
// an array of one to five strings.
QStringList alternatives(const QString &answer);

}
