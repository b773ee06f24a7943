#pragma once

#include <QString>

#include <nlohmann/json.hpp>

// One structured question to a chat model: the instructions, the prompt, and the JSON
// schema the answer must fill. The answer is generated greedily (temperature 0, top-k 1),
// so the same question gets the same answer.
struct OllamaChatRequest {
    QString model;
    // Sent as the system message.
    QString instructions;
    // Sent as the user message.
    QString prompt;
    // Ollama's "format": the server constrains the answer to it.
    nlohmann::json responseSchema;
    int maximumResponseTokens = 128;
};
