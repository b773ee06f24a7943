#pragma once

#include "Model/MaroviError.h"

// The error of the whole local-model path: the Ollama client, the local-only check and the
// Ollama embedding client. Its sentence is what a person sees, and it names Ollama, so the
// built-in embedding, which never talks to Ollama, has sentences of its own.
class OllamaClientError : public MaroviError {
public:
    enum class Kind { Unreachable, TimedOut, HttpStatus, InvalidResponse, ModelUnavailable };

    // "Ollama is not reachable. <message>"
    static OllamaClientError unreachable(const QString &message);
    // "The local model <model> took too long to answer."; a call that names no model (the
    // model list) reads "Ollama took too long to answer."
    static OllamaClientError timedOut(const QString &modelName);
    // "Ollama returned HTTP <status>. <body>"; the ". " stays when the body is empty.
    static OllamaClientError httpStatus(int status, const QString &body);
    // "Ollama returned an invalid response. <detail>", or only its first sentence when the
    // detail is empty.
    static OllamaClientError invalidResponse(const QString &detail);
    // "The local model <model> is not installed in Ollama."
    static OllamaClientError modelUnavailable(const QString &modelName);

    Kind kind() const noexcept { return m_kind; }
    // The message, model name, body or detail the error was made with.
    const QString &text() const noexcept { return m_text; }
    // The HTTP status of HttpStatus; 0 otherwise.
    int status() const noexcept { return m_status; }

    bool operator==(const OllamaClientError &other) const;

private:
    OllamaClientError(Kind kind, QString text, int status, QString message);

    Kind m_kind;
    QString m_text;
    int m_status;
};
