#pragma once

#include "App/AI/LocalAIConfiguration.h"
#include "App/AI/LocalModelAvailability.h"
#include "App/AI/OllamaChatRequest.h"
#include "App/AI/PrivateHttpSession.h"
#include "Support/CancellationToken.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <memory>

// The calls to the local Ollama server that are not embeddings: the list of installed
// models, the chat model's availability and the chat call itself. The client holds only
// its session, so it may be shared and called from several tasks at once, and may be
// destroyed while a call runs. Every call fails with OllamaClientError or
// CancellationError, and refuses an endpoint that is not local before any request.
class OllamaClient {
public:
    explicit OllamaClient(std::shared_ptr<const PrivateHttpSession> session);

    // The names of the installed models ("api/tags"), in the server's order, unchanged.
    QCoro::Task<QStringList> availableModelNames(LocalAIConfiguration configuration, CancellationToken token) const;

    // Asks request.model for an answer that fills request.responseSchema ("api/chat",
    // without streaming) and returns the answer's text, unchecked: the caller decodes it.
    // The prompt carries text from the index, so the model must pass the local-only check
    // first, at every call.
    QCoro::Task<QString> chat(LocalAIConfiguration configuration, OllamaChatRequest request,
                              CancellationToken token) const;

    // Whether modelName can answer chat calls: chosen, installed and local. Never fails but
    // for a cancellation; each failure of the check becomes the matching reason.
    QCoro::Task<LocalModelAvailability> chatModelAvailability(LocalAIConfiguration configuration, QString modelName,
                                                              CancellationToken token) const;

private:
    std::shared_ptr<const PrivateHttpSession> m_session;
};
