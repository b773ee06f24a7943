/*
 * Builds each kind of OllamaClientError through one named factory, which fixes the kind, the text
 * the error keeps and the sentence shown to a person. The private constructor hands that sentence
 * to MaroviError. Equality compares kind, text and status only, so the sentence plays no part in
 * it.
 */
#include "App/AI/OllamaClientError.h"

OllamaClientError OllamaClientError::unreachable(const QString &message)
{
    return OllamaClientError(Kind::Unreachable, message, 0, QLatin1String("Ollama is not reachable. ") + message);
}

OllamaClientError OllamaClientError::timedOut(const QString &modelName)
{
    QString message = modelName.isEmpty()
        ? QStringLiteral("Ollama took too long to answer.")
        : QLatin1String("The local model ") + modelName + QLatin1String(" took too long to answer.");
    // The kept text is the model name, which is empty for the model list. So two time-outs are
    // equal exactly when they name the same model, or when neither names one.
    return OllamaClientError(Kind::TimedOut, modelName, 0, std::move(message));
}

OllamaClientError OllamaClientError::httpStatus(int status, const QString &body)
{
    return OllamaClientError(Kind::HttpStatus, body, status,
                             QLatin1String("Ollama returned HTTP ") + QString::number(status) + QLatin1String(". ")
                                 + body);
}

OllamaClientError OllamaClientError::invalidResponse(const QString &detail)
{
    QString message = detail.isEmpty() ? QStringLiteral("Ollama returned an invalid response.")
                                       : QLatin1String("Ollama returned an invalid response. ") + detail;
    return OllamaClientError(Kind::InvalidResponse, detail, 0, std::move(message));
}

OllamaClientError OllamaClientError::modelUnavailable(const QString &modelName)
{
    return OllamaClientError(Kind::ModelUnavailable, modelName, 0,
                             QLatin1String("The local model ") + modelName
                                 + QLatin1String(" is not installed in Ollama."));
}

// Only httpStatus passes a real status; every other factory passes 0. Because of that, the status
// field separates errors only within HttpStatus.
OllamaClientError::OllamaClientError(Kind kind, QString text, int status, QString message)
    : MaroviError(std::move(message))
    , m_kind(kind)
    , m_text(std::move(text))
    , m_status(status)
{
}

bool OllamaClientError::operator==(const OllamaClientError &other) const
{
    return m_kind == other.m_kind && m_text == other.m_text && m_status == other.m_status;
}
