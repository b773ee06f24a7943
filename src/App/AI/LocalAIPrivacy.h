#pragma once

#include "App/AI/PrivateHttpSession.h"
#include "Support/CancellationToken.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QUrl>

#include <memory>

// No document text leaves the computer. A server on the loopback interface can still serve
// a model that forwards every request elsewhere, so before any text goes to an Ollama
// model the server is asked for the model's details, and every model that is not a model
// file stored here is refused.
namespace LocalAIPrivacy {

// The private session every Ollama request goes through, created on first use and kept
// until the process ends. Refusing redirects is the session's own rule (PrivateHttpSession).
std::shared_ptr<const PrivateHttpSession> session();

// The refusals of a model that is not local, as they follow "Ollama returned an invalid
// response. "; callers that tell a model that is not local from other failures compare them.
inline const QString forwardingModelRefusal = QStringLiteral(
    "Marovi uses local models only. Select a downloaded Ollama model; this model forwards requests to another "
    "server. No document text was sent.");
inline const QString unverifiedModelFileRefusal = QStringLiteral(
    "Marovi could not verify a local model file. Select a downloaded Ollama model. No document text was sent.");

// Asks endpoint's "api/show" about model, exactly as configured, and returns when it is a
// "gguf" model file that forwards nowhere. Sends the model name and nothing else. Throws
// OllamaClientError for a refusal (a model that is missing, forwards, or cannot be
// verified), HttpTransportError unchanged when no answer came, CancellationError when
// token is cancelled. An endpoint that is not local fails before any request.
QCoro::Task<void> requireLocalModel(std::shared_ptr<const PrivateHttpSession> session, QUrl endpoint, QString model,
                                    CancellationToken token);

}
