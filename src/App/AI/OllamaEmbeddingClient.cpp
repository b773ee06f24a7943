/*
 * Turns lists of texts into one float vector per text through the Ollama "api/embed" call. embed
 * and embedQuery both run their texts through withPrefix, which adds the document or query prefix
 * only for the nomic family. Both then call requestEmbeddings, which refuses a non-loopback
 * endpoint, runs the local-only check, posts the whole list in one request, maps failing statuses
 * to OllamaClientError and checks the number of vectors against the number of texts. The model
 * name itself comes from the preferences, with the default model when none is set.
 */
#include "App/AI/OllamaEmbeddingClient.h"

#include "App/AI/LocalAIConfiguration.h"
#include "App/AI/LocalAIPrivacy.h"
#include "App/AI/OllamaClientError.h"
#include "App/AI/OllamaTransport.h"
#include "Model/AppPreferences.h"
#include "Model/JsonCoding.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace {

using namespace std::chrono_literals;

const QString modelKey = QStringLiteral("veltora.embeddingModel");
const QString defaultModelName = QStringLiteral("nomic-embed-text");

// Stops the build where float is not IEEE 754, the condition the narrowing in decodedEmbeddings
// relies on.
static_assert(std::numeric_limits<float>::is_iec559);

std::vector<std::vector<float>> decodedEmbeddings(const QByteArray &body)
{
    const auto undecodable
        = [] { return OllamaClientError::invalidResponse(QStringLiteral("Undecodable /api/embed body")); };
    // The false argument turns parse exceptions off, so a malformed body yields a discarded value
    // rather than a throw. That value is not an object, so it falls through to the single
    // "Undecodable" error below.
    const nlohmann::json answer
        = nlohmann::json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    // answer.end() serves as the "missing" marker for any body that is not an object, such as a
    // top-level array or string.
    const auto embeddings = answer.is_object() ? answer.find("embeddings") : answer.end();
    if (embeddings == answer.end() || !embeddings->is_array())
        throw undecodable();
    std::vector<std::vector<float>> vectors;
    vectors.reserve(embeddings->size());
    // Inner lengths are not compared with each other. For example, {"embeddings":[[1,2],[3]]}
    // yields two vectors of sizes 2 and 1, and an empty inner array yields an empty vector.
    for (const nlohmann::json &embedding : *embeddings) {
        if (!embedding.is_array())
            throw undecodable();
        std::vector<float> &vector = vectors.emplace_back();
        vector.reserve(embedding.size());
        for (const nlohmann::json &component : embedding) {
            // Integers and floats both pass and are read through double; booleans, strings and
            // null fail, since nlohmann's is_number is false for them.
            if (!component.is_number())
                throw undecodable();
            // On an IEEE platform a magnitude beyond the float range narrows to an infinity.
            vector.push_back(static_cast<float>(component.get<double>()));
        }
    }
    return vectors;
}

QCoro::Task<std::vector<std::vector<float>>> requestEmbeddings(std::shared_ptr<const PrivateHttpSession> session,
                                                               QUrl endpoint, QString model, QStringList inputs,
                                                               CancellationToken token)
{
    // The loopback rule is tested before the empty-list shortcut, so a non-local endpoint fails
    // even when there is nothing to embed.
    if (!LocalAIConfiguration::isLocalEndpoint(endpoint))
        throw OllamaClientError::invalidResponse(QStringLiteral("Ollama must use a loopback endpoint"));
    // An empty list returns at once, with no request sent and no local-only check run.
    if (inputs.isEmpty())
        co_return std::vector<std::vector<float>>();
    co_await LocalAIPrivacy::requireLocalModel(session, endpoint, model, token);

    nlohmann::json input = nlohmann::json::array();
    for (const QString &text : inputs)
        input.push_back(JsonCoding::utf8(text));
    HttpRequest request;
    request.url = LocalAIConfiguration::requestUrl(endpoint, u"api/embed");
    request.method = HttpRequest::Method::Post;
    request.headers = {{"Content-Type", "application/json"}};
    request.body
        = QByteArray::fromStdString(nlohmann::json{{"model", JsonCoding::utf8(model)}, {"input", input}}.dump());
    // The session may lower this limit further, since PrivateHttpSession::send takes the smaller
    // of the two.
    request.timeout = 30s;
    const HttpResponse response = co_await OllamaTransport::send(std::move(session), std::move(request),
                                                                 QStringLiteral("api/embed"), model, token);
    // Any status outside 200 to 299 fails. A 404, or a body naming a missing model, becomes
    // modelUnavailable; any other status becomes httpStatus with the whole body as text, or
    // "Unknown response" when the body is not UTF-8.
    if (response.status < 200 || response.status > 299) {
        const QString text = OllamaTransport::bodyText(response.body);
        if (OllamaTransport::saysModelNotFound(response.status, text))
            throw OllamaClientError::modelUnavailable(model);
        throw OllamaClientError::httpStatus(response.status, text);
    }
    std::vector<std::vector<float>> vectors = decodedEmbeddings(response.body);
    // The server must return exactly one vector per input. For example, 3 inputs and 2 embeddings
    // give "Expected 3 embeddings, received 2".
    if (vectors.size() != static_cast<std::size_t>(inputs.size()))
        throw OllamaClientError::invalidResponse(QLatin1String("Expected ") + QString::number(inputs.size())
                                                 + QLatin1String(" embeddings, received ")
                                                 + QString::number(vectors.size()));
    co_return vectors;
}

}

OllamaEmbeddingClient::OllamaEmbeddingClient(QUrl endpoint, QString modelName,
                                             std::shared_ptr<const PrivateHttpSession> session)
    : m_endpoint(std::move(endpoint))
    , m_modelName(std::move(modelName))
    , m_session(std::move(session))
{
}

QString OllamaEmbeddingClient::configuredModelName(const AppPreferences &preferences)
{
    // An unset key becomes an empty string, and a blank one becomes empty after trimming, so both
    // fall back to the default.
    const QString configured = preferences.stringValue(modelKey).value_or(QString()).trimmed();
    return configured.isEmpty() ? defaultModelName : configured;
}

QString OllamaEmbeddingClient::configuredModelName()
{
    return configuredModelName(AppPreferences::defaults());
}

bool OllamaEmbeddingClient::usesPrefixes() const
{
    // The test ignores case and matches by prefix. For example, "Nomic-Embed-Text:v1.5" becomes
    // "nomic-embed-text:v1.5" and counts, as would any name that starts with the default.
    return m_modelName.toLower().startsWith(defaultModelName);
}

QString OllamaEmbeddingClient::identifier() const
{
    // For example, "nomic-embed-text" gives "ollama/nomic-embed-text/prefix-v1", while "my-model"
    // gives "ollama/my-model".
    return QLatin1String("ollama/") + m_modelName + (usesPrefixes() ? QLatin1String("/prefix-v1") : QLatin1String());
}

QCoro::Task<std::vector<std::vector<float>>> OllamaEmbeddingClient::embed(QStringList texts, CancellationToken token)
{
    return requestEmbeddings(m_session, m_endpoint, m_modelName,
                             withPrefix(std::move(texts), QLatin1String("search_document: ")), std::move(token));
}

QCoro::Task<std::optional<std::vector<float>>> OllamaEmbeddingClient::embedQuery(QString text, CancellationToken token)
{
    // The query goes out as a one-element list carrying the query prefix, through the same request
    // path as documents.
    return firstVector(requestEmbeddings(m_session, m_endpoint, m_modelName,
                                         withPrefix(QStringList{std::move(text)}, QLatin1String("search_query: ")),
                                         std::move(token)));
}

QStringList OllamaEmbeddingClient::withPrefix(QStringList texts, QLatin1String prefix) const
{
    // The prefix is prepended in place on the by-value copy. Without prefixes, the texts come back
    // unchanged.
    if (usesPrefixes()) {
        for (QString &text : texts)
            text.prepend(prefix);
    }
    return texts;
}
