#pragma once

#include "App/AI/HttpRequest.h"
#include "App/AI/HttpResponse.h"
#include "App/AI/PrivateHttpSession.h"
#include "Support/CancellationToken.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

#include <memory>

// What the Ollama client's calls share: sending with the one mapping of transport
// failures, and the two ways a response body is quoted in an error.
namespace OllamaTransport {

// Sends request through session. No answer becomes an OllamaClientError: a time-out is
// timedOut(modelName), a reply that is not HTTP invalidResponse("Non-HTTP response from
// /<path>"), anything else unreachable with the failure's sentence; a cancellation passes
// as CancellationError.
QCoro::Task<HttpResponse> send(std::shared_ptr<const PrivateHttpSession> session, HttpRequest request, QString path,
                               QString modelName, CancellationToken token);

// The whole body as UTF-8, or "Unknown response" when it is not valid UTF-8.
QString bodyText(const QByteArray &body);

// The first 160 bytes as UTF-8 (invalid sequences, a character cut at the end included,
// replaced), on one line: NUL and every run of white space become one space, trimmed.
QString bodyPrefix(const QByteArray &body);

// True for a failing answer of a call that names a model, when it says that model is
// missing: status 404, or a body that mentions both "model" and "not found" in any case.
bool saysModelNotFound(int status, const QString &body);

}
