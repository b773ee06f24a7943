/*
 * Holds the Ollama client's shared helpers. send maps each transport failure to the matching
 * OllamaClientError, bodyText quotes a body in full, and bodyPrefix quotes a short single-line
 * head of it.
 */
#include "App/AI/OllamaTransport.h"

#include "App/AI/HttpTransportError.h"
#include "App/AI/OllamaClientError.h"
#include "Model/TextUtilities.h"

#include <QStringDecoder>

namespace OllamaTransport {

QCoro::Task<HttpResponse> send(std::shared_ptr<const PrivateHttpSession> session, HttpRequest request, QString path,
                               QString modelName, CancellationToken token)
{
    try {
        // Only HttpTransportError is caught here; a CancellationError from the session passes
        // through unchanged.
        co_return co_await session->send(std::move(request), token);
    } catch (const HttpTransportError &error) {
        switch (error.kind()) {
        case HttpTransportError::Kind::TimedOut:
            throw OllamaClientError::timedOut(modelName);
        case HttpTransportError::Kind::NotHttp:
            throw OllamaClientError::invalidResponse(QLatin1String("Non-HTTP response from /") + path);
        case HttpTransportError::Kind::Failed:
            // Failed breaks out of the switch to the unreachable throw below, which also catches
            // any kind the switch does not list.
            break;
        }
        throw OllamaClientError::unreachable(error.message());
    }
}

QString bodyText(const QByteArray &body)
{
    // With a stateless decoder, a single invalid byte anywhere sets hasError, and then the whole
    // body is replaced by "Unknown response".
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(body);
    if (decoder.hasError())
        return QStringLiteral("Unknown response");
    return text;
}

QString bodyPrefix(const QByteArray &body)
{
    QString text = QString::fromUtf8(body.left(160));
    text.replace(QChar(u'\0'), QLatin1Char(' '));
    return TextUtilities::collapsedWhitespace(text);
}

bool saysModelNotFound(int status, const QString &body)
{
    // A 404 alone is enough, whatever the body says.
    return status == 404
        || (body.contains(QLatin1String("model"), Qt::CaseInsensitive)
            && body.contains(QLatin1String("not found"), Qt::CaseInsensitive));
}

}
