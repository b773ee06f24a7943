/*
 * Talks to the local Ollama server through the shared private session. It lists installed models
 * from api/tags and asks a chat model through api/chat once LocalAIPrivacy has verified that
 * model. It checks availability by chaining the listing and the privacy check. Each path first
 * refuses a non-loopback endpoint. The OllamaClient methods only pass their arguments and the held
 * session on to free coroutines, so each task keeps its own share of the session and its own
 * arguments.
 */
#include "App/AI/OllamaClient.h"

#include "App/AI/HttpTransportError.h"
#include "App/AI/LocalAIPrivacy.h"
#include "App/AI/OllamaClientError.h"
#include "App/AI/OllamaModelNames.h"
#include "App/AI/OllamaTransport.h"
#include "Model/JsonCoding.h"

#include <nlohmann/json.hpp>

namespace {

using namespace std::chrono_literals;

QStringList decodedModelNames(const QByteArray &body)
{
    const nlohmann::json tags = nlohmann::json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    const auto models = tags.is_object() ? tags.find("models") : tags.end();
    bool readable = models != tags.end() && models->is_array();
    QStringList names;
    if (readable) {
        for (const nlohmann::json &model : *models) {
            const auto name = model.is_object() ? model.find("name") : model.end();
            // Any element without a string "name" rejects the whole list; an empty "models" array
            // gives an empty list.
            if (name == model.end() || !name->is_string()) {
                readable = false;
                break;
            }
            names.append(QString::fromStdString(name->get<std::string>()));
        }
    }
    if (!readable)
        throw OllamaClientError::invalidResponse(QLatin1String("Undecodable /api/tags body: ")
                                                 + OllamaTransport::bodyPrefix(body));
    return names;
}

QCoro::Task<QStringList> fetchModelNames(std::shared_ptr<const PrivateHttpSession> session,
                                         LocalAIConfiguration configuration, CancellationToken token)
{
    if (!LocalAIConfiguration::isLocalEndpoint(configuration.endpoint))
        throw OllamaClientError::invalidResponse(QStringLiteral("Ollama must use a loopback address on this computer"));
    HttpRequest request;
    request.url = LocalAIConfiguration::requestUrl(configuration.endpoint, u"api/tags");
    request.timeout = 10s;
    const HttpResponse response = co_await OllamaTransport::send(std::move(session), std::move(request),
                                                                 QStringLiteral("api/tags"), QString(), token);
    // Any status outside 200–299 becomes an httpStatus error carrying the body text.
    if (response.status < 200 || response.status > 299)
        throw OllamaClientError::httpStatus(response.status, OllamaTransport::bodyText(response.body));
    co_return decodedModelNames(response.body);
}

QString decodedChatAnswer(const QByteArray &body)
{
    const nlohmann::json answer
        = nlohmann::json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    // Only message.content as a string is accepted; it is returned as raw text, which
    // LocalModelSearchResponse::alternatives decodes as JSON.
    const auto message = answer.is_object() ? answer.find("message") : answer.end();
    if (message != answer.end() && message->is_object()) {
        const auto content = message->find("content");
        if (content != message->end() && content->is_string())
            return QString::fromStdString(content->get<std::string>());
    }
    throw OllamaClientError::invalidResponse(QStringLiteral("Undecodable /api/chat body"));
}

QByteArray chatBody(const OllamaChatRequest &request)
{
    // "stream" false asks Ollama for one JSON body rather than a stream of chunks, which is the
    // shape decodedChatAnswer reads.
    const nlohmann::json body = {
        {"model", JsonCoding::utf8(request.model)},
        {"messages",
         nlohmann::json::array({{{"role", "system"}, {"content", JsonCoding::utf8(request.instructions)}},
                                {{"role", "user"}, {"content", JsonCoding::utf8(request.prompt)}}})},
        {"stream", false},
        {"format", request.responseSchema},
        {"options", {{"temperature", 0}, {"top_k", 1}, {"num_predict", request.maximumResponseTokens}}},
    };
    return QByteArray::fromStdString(body.dump());
}

QCoro::Task<QString> askChatModel(std::shared_ptr<const PrivateHttpSession> session, QUrl endpoint,
                                  OllamaChatRequest chat, CancellationToken token)
{
    if (!LocalAIConfiguration::isLocalEndpoint(endpoint))
        throw OllamaClientError::invalidResponse(QStringLiteral("Ollama must use a loopback endpoint"));
    // The privacy check runs before every chat, before the chat body is built, so a model that
    // fails it never receives the prompt.
    co_await LocalAIPrivacy::requireLocalModel(session, endpoint, chat.model, token);
    HttpRequest request;
    request.url = LocalAIConfiguration::requestUrl(endpoint, u"api/chat");
    request.method = HttpRequest::Method::Post;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = chatBody(chat);
    // A model may have to be loaded into memory before its first answer.
    request.timeout = 30s;
    const HttpResponse response = co_await OllamaTransport::send(std::move(session), std::move(request),
                                                                 QStringLiteral("api/chat"), chat.model, token);
    if (response.status < 200 || response.status > 299) {
        const QString text = OllamaTransport::bodyText(response.body);
        // A failed status whose text says the model is missing becomes modelUnavailable, like the
        // 404 of the privacy check; every other failed status becomes httpStatus.
        if (OllamaTransport::saysModelNotFound(response.status, text))
            throw OllamaClientError::modelUnavailable(chat.model);
        throw OllamaClientError::httpStatus(response.status, text);
    }
    co_return decodedChatAnswer(response.body);
}

using Reason = LocalModelAvailability::Reason;

// A server that could not be reached, or that answered too slowly to be any use.
bool isUnreachable(const OllamaClientError &error)
{
    return error.kind() == OllamaClientError::Kind::Unreachable || error.kind() == OllamaClientError::Kind::TimedOut;
}

QCoro::Task<LocalModelAvailability> checkChatModel(std::shared_ptr<const PrivateHttpSession> session,
                                                   LocalAIConfiguration configuration, QString modelName,
                                                   CancellationToken token)
{
    // The name is trimmed once, and the trimmed form is used in every later check and in the
    // result.
    const QString model = modelName.trimmed();
    if (model.isEmpty())
        co_return LocalModelAvailability::unavailable(Reason::NoModelChosen, model);
    QStringList installed;
    try {
        installed = co_await fetchModelNames(session, configuration, token);
    } catch (const OllamaClientError &error) {
        // Listing failures other than an unreachable server or a time-out map to the generic
        // Unavailable reason.
        co_return LocalModelAvailability::unavailable(
            isUnreachable(error) ? Reason::ServerUnreachable : Reason::Unavailable, model);
    }
    // Installed names are matched through OllamaModelNames::contains rather than by plain
    // equality.
    if (!OllamaModelNames::contains(installed, model))
        co_return LocalModelAvailability::unavailable(Reason::ModelNotInstalled, model);
    try {
        co_await LocalAIPrivacy::requireLocalModel(session, configuration.endpoint, model, token);
    } catch (const HttpTransportError &) {
        // Only time-outs and broken connections arrive here; requireLocalModel has already turned
        // a NotHttp answer into an OllamaClientError, which the next handler catches.
        co_return LocalModelAvailability::unavailable(Reason::ServerUnreachable, model);
    } catch (const OllamaClientError &error) {
        // A missing model, a forwarding model and an unverifiable file all count as not installed,
        // and any other refusal counts as Unavailable. The texts are compared exactly, so they
        // must stay identical to the constants in LocalAIPrivacy.
        const bool notLocal = error.kind() == OllamaClientError::Kind::ModelUnavailable
            || error.text() == LocalAIPrivacy::forwardingModelRefusal
            || error.text() == LocalAIPrivacy::unverifiedModelFileRefusal;
        co_return LocalModelAvailability::unavailable(notLocal ? Reason::ModelNotInstalled : Reason::Unavailable,
                                                      model);
    }
    // Only a model that is listed and also passes the privacy check is reported available.
    co_return LocalModelAvailability::available(model);
}

}

OllamaClient::OllamaClient(std::shared_ptr<const PrivateHttpSession> session)
    : m_session(std::move(session))
{
}

QCoro::Task<QStringList> OllamaClient::availableModelNames(LocalAIConfiguration configuration,
                                                           CancellationToken token) const
{
    return fetchModelNames(m_session, std::move(configuration), std::move(token));
}

QCoro::Task<QString> OllamaClient::chat(LocalAIConfiguration configuration, OllamaChatRequest request,
                                        CancellationToken token) const
{
    // Only the configuration's endpoint is passed on; its warning plays no part in the chat.
    return askChatModel(m_session, std::move(configuration.endpoint), std::move(request), std::move(token));
}

QCoro::Task<LocalModelAvailability> OllamaClient::chatModelAvailability(LocalAIConfiguration configuration,
                                                                        QString modelName,
                                                                        CancellationToken token) const
{
    return checkChatModel(m_session, std::move(configuration), std::move(modelName), std::move(token));
}
