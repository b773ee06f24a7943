/*
 * Checks, before any document text goes to an Ollama model, that the model is a local file.
 * requireLocalModel posts only the model name to api/show and maps transport and status failures
 * to refusals. modelDetails then rejects malformed details, and the remote fields and the file
 * format decide. All of this goes through one process-wide session returned by session().
 */
#include "App/AI/LocalAIPrivacy.h"

#include "App/AI/HttpTransportError.h"
#include "App/AI/LocalAIConfiguration.h"
#include "App/AI/OllamaClientError.h"
#include "Model/JsonCoding.h"

#include <nlohmann/json.hpp>

namespace LocalAIPrivacy {

namespace {

using namespace std::chrono_literals;

// True only for a present string field with at least one character, so an absent, null or empty
// field counts as no forwarding.
bool isNonEmptyText(const nlohmann::json &details, const char *key)
{
    const auto field = details.find(key);
    return field != details.end() && field->is_string() && !field->get_ref<const std::string &>().empty();
}

// The details as the server reported them; throws the unreadable-details refusal when the
// body is no JSON object or a field the check reads has the wrong kind.
nlohmann::json modelDetails(const QByteArray &body)
{
    const auto unreadable = [] {
        return OllamaClientError::invalidResponse(
            QStringLiteral("Ollama returned unreadable model details. No document text was sent."));
    };
    // With exceptions off, malformed JSON parses to a discarded value, which is not an object and
    // so ends in the refusal.
    nlohmann::json details = nlohmann::json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (!details.is_object())
        throw unreadable();
    // An absent or null field is accepted here; only a value of another kind makes the details
    // unreadable.
    for (const char *key : {"remote_host", "remote_model"}) {
        const auto field = details.find(key);
        if (field != details.end() && !field->is_null() && !field->is_string())
            throw unreadable();
    }
    const auto inner = details.find("details");
    if (inner != details.end() && !inner->is_null()) {
        if (!inner->is_object())
            throw unreadable();
        const auto format = inner->find("format");
        if (format != inner->end() && !format->is_null() && !format->is_string())
            throw unreadable();
    }
    return details;
}

bool isLocalModelFile(const nlohmann::json &details)
{
    const auto inner = details.find("details");
    if (inner == details.end() || !inner->is_object())
        return false;
    const auto format = inner->find("format");
    return format != inner->end() && format->is_string() && format->get_ref<const std::string &>() == "gguf";
}

}

std::shared_ptr<const PrivateHttpSession> session()
{
    // A function-local static is built once, thread-safely, on the first call, and every caller
    // shares that one instance.
    static const auto shared = std::make_shared<const PrivateHttpSession>();
    return shared;
}

QCoro::Task<void> requireLocalModel(std::shared_ptr<const PrivateHttpSession> session, QUrl endpoint, QString model,
                                    CancellationToken token)
{
    if (!LocalAIConfiguration::isLocalEndpoint(endpoint))
        throw OllamaClientError::invalidResponse(
            QStringLiteral("Ollama must use a loopback address on this computer."));
    HttpRequest request;
    request.url = LocalAIConfiguration::requestUrl(endpoint, u"api/show");
    request.method = HttpRequest::Method::Post;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = QByteArray::fromStdString(nlohmann::json{{"model", JsonCoding::utf8(model)}}.dump());
    request.timeout = 10s;

    HttpResponse response;
    try {
        // Only a NotHttp failure becomes a refusal; timeouts and broken connections propagate
        // unchanged, and checkChatModel reads them as an unreachable server.
        response = co_await session->send(std::move(request), token);
    } catch (const HttpTransportError &error) {
        if (error.kind() != HttpTransportError::Kind::NotHttp)
            throw;
        throw OllamaClientError::invalidResponse(
            QStringLiteral("Could not verify that the Ollama model runs locally."));
    }
    // A 404 is read as the server not knowing the model.
    if (response.status == 404)
        throw OllamaClientError::modelUnavailable(model);
    if (response.status < 200 || response.status > 299)
        throw OllamaClientError::invalidResponse(
            QLatin1String("Could not verify that the Ollama model runs locally (HTTP ")
            + QString::number(response.status) + QLatin1String("). No document text was sent."));
    const nlohmann::json details = modelDetails(response.body);
    // A forwarding model is refused as such even when it reports a local file format.
    if (isNonEmptyText(details, "remote_host") || isNonEmptyText(details, "remote_model"))
        throw OllamaClientError::invalidResponse(forwardingModelRefusal);
    if (!isLocalModelFile(details))
        throw OllamaClientError::invalidResponse(unverifiedModelFileRefusal);
    // Checked after the answer, so a cancellation during the request still fails rather than
    // returning success.
    token.throwIfCancelled();
}

}
