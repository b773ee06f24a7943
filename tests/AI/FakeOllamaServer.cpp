/*
 * Runs a cpp-httplib server on a loopback port in a background thread and sends every GET and POST
 * through one handler. The handler records the request, picks the scripted Handler for that exact
 * path or else a built-in Ollama-like reply, and turns the Reply into an HTTP response. All shared
 * state (models, handlers, recorded requests, dimension, chat text, stopping flag) sits behind
 * m_mutex. The constructor returns only once the server is running, and the destructor runs stop()
 * to end it.
 */
#include "AI/FakeOllamaServer.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <stdexcept>

namespace {

std::string errorBody(const std::string &message)
{
    return nlohmann::json{{"error", message}}.dump();
}

// Ollama's own matching: a name without a tag means its ":latest".
std::string tagged(const std::string &name)
{
    // Example: "nomic" becomes "nomic:latest" while "nomic:v1" is kept; lookups apply this to both
    // sides, so either spelling finds the same installed model.
    return name.find(':') == std::string::npos ? name + ":latest" : name;
}

}

nlohmann::json FakeOllamaServer::Request::json() const
{
    return nlohmann::json::parse(body, nullptr, false);
}

bool FakeOllamaServer::Request::hasHeader(const std::string &name) const
{
    // Names compare case-insensitively, and the four-iterator std::equal also requires equal
    // length, so "content-type" matches "Content-Type" but not "Content-Type-X".
    return std::any_of(headers.begin(), headers.end(), [&](const auto &header) {
        return std::equal(header.first.begin(), header.first.end(), name.begin(), name.end(),
                          [](char a, char b) { return std::tolower(a) == std::tolower(b); });
    });
}

FakeOllamaServer::FakeOllamaServer()
    : m_server(std::make_unique<httplib::Server>())
{
    const auto handle = [this](const httplib::Request &httpRequest, httplib::Response &httpResponse) {
        Request request{httpRequest.method, httpRequest.path, {}, httpRequest.body};
        for (const auto &[name, value] : httpRequest.headers)
            request.headers.emplace(name, value);
        Handler handler;
        {
            // The request is recorded before any reply is built, so received() already shows it
            // while a delayed handler still runs. Only a copy of the handler is taken under the
            // lock; it and defaultReply run unlocked because the built-in replies and waitOut lock
            // m_mutex themselves, and std::mutex is not recursive.
            const std::lock_guard lock(m_mutex);
            m_received.push_back(request);
            if (const auto found = m_handlers.find(request.path); found != m_handlers.end())
                handler = found->second;
        }
        const Reply reply = handler ? handler(request) : defaultReply(request);
        waitOut(reply.delay);
        httpResponse.status = reply.status;
        for (const auto &[name, value] : reply.headers)
            httpResponse.set_header(name, value);
        // Content-Length announces the whole body, but the provider writes only the first half on
        // its first call and returns false on the next, ending the response early; a 10-byte body
        // sends 5 bytes. The body is captured by copy because the provider runs after this handler
        // returns.
        if (reply.breakOff) {
            const std::string body = reply.body;
            httpResponse.set_content_provider(body.size(), "application/json",
                                              [body](size_t offset, size_t, httplib::DataSink &sink) {
                                                  if (offset == 0)
                                                      sink.write(body.data(), body.size() / 2);
                                                  return offset == 0;
                                              });
        } else {
            httpResponse.set_content(reply.body, "application/json");
        }
    };
    m_server->Get(".*", handle);
    m_server->Post(".*", handle);
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("The fake Ollama server could not bind a loopback port");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // Binding before listen makes the port known before the thread starts, and spinning until
    // is_running means endpoint() accepts connections as soon as the constructor returns.
    while (!m_server->is_running())
        std::this_thread::yield();
}

FakeOllamaServer::~FakeOllamaServer()
{
    stop();
}

QUrl FakeOllamaServer::endpoint() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

void FakeOllamaServer::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        // The flag is set under the lock before notify_all, so a waitOut checking its predicate
        // cannot miss the wake-up; delayed handlers return at once and the join below does not sit
        // out their delays.
        m_stopping = true;
    }
    m_stopped.notify_all();
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

nlohmann::json FakeOllamaServer::localModelDetails()
{
    return {{"license", "Apache 2.0"},
            {"details", {{"format", "gguf"}, {"family", "nomic-bert"}, {"parameter_size", "137M"}}},
            {"model_info", {{"general.architecture", "nomic-bert"}}}};
}

void FakeOllamaServer::installModel(const std::string &name, nlohmann::json details)
{
    const std::lock_guard lock(m_mutex);
    m_models.emplace_back(name, std::move(details));
}

void FakeOllamaServer::setEmbeddingDimension(int dimension)
{
    const std::lock_guard lock(m_mutex);
    m_dimension = dimension;
}

void FakeOllamaServer::setChatAnswer(std::string content)
{
    const std::lock_guard lock(m_mutex);
    m_chatAnswer = std::move(content);
}

void FakeOllamaServer::answer(const std::string &path, Handler handler)
{
    const std::lock_guard lock(m_mutex);
    m_handlers[path] = std::move(handler);
}

void FakeOllamaServer::answer(const std::string &path, Reply reply)
{
    answer(path, [reply](const Request &) { return reply; });
}

std::vector<float> FakeOllamaServer::vectorFor(const std::string &input) const
{
    int dimension = 0;
    {
        const std::lock_guard lock(m_mutex);
        dimension = m_dimension;
    }
    // Entry i is the byte (seed >> (i % 48)) & 0xFF scaled into [0, 1), plus 0.25 * i; with
    // dimension 4 the entries fall in [0,1), [0.25,1.25), [0.5,1.5) and [0.75,1.75). The result
    // depends only on input and the current dimension within one run, so a test can compare the
    // server's answer with vectorFor of the same text.
    const std::size_t seed = std::hash<std::string>()(input);
    std::vector<float> vector;
    for (int index = 0; index < dimension; ++index)
        vector.push_back(static_cast<float>((seed >> (index % 48)) & 0xFF) / 256.0f
                         + 0.25f * static_cast<float>(index));
    return vector;
}

std::vector<FakeOllamaServer::Request> FakeOllamaServer::received() const
{
    const std::lock_guard lock(m_mutex);
    return m_received;
}

std::vector<FakeOllamaServer::Request> FakeOllamaServer::received(const std::string &path) const
{
    std::vector<Request> matching;
    for (Request &request : received()) {
        if (request.path == path)
            matching.push_back(std::move(request));
    }
    return matching;
}

FakeOllamaServer::Reply FakeOllamaServer::defaultReply(const Request &request) const
{
    // Method and path must both match; a GET of /api/show, for instance, falls through to the 404
    // below.
    if (request.method == "GET" && request.path == "/api/tags")
        return installedModelsReply();
    if (request.method == "POST" && request.path == "/api/show")
        return showReply(request);
    if (request.method == "POST" && request.path == "/api/embed")
        return embedReply(request);
    if (request.method == "POST" && request.path == "/api/chat")
        return chatReply(request);
    return {404, "404 page not found", {}, {}, false};
}

FakeOllamaServer::Reply FakeOllamaServer::installedModelsReply() const
{
    nlohmann::json models = nlohmann::json::array();
    const std::lock_guard lock(m_mutex);
    for (const auto &[name, details] : m_models)
        models.push_back({{"name", tagged(name)}, {"model", tagged(name)}, {"size", 274302450}});
    return {200, nlohmann::json{{"models", models}}.dump(), {}, {}, false};
}

const nlohmann::json *FakeOllamaServer::installedDetails(const std::string &model) const
{
    // Callers must hold m_mutex; the pointer refers into m_models, so it stays valid only while
    // that lock is held and no model is added. When a name was installed twice, the first wins.
    for (const auto &[name, details] : m_models) {
        if (tagged(name) == tagged(model))
            return &details;
    }
    return nullptr;
}

FakeOllamaServer::Reply FakeOllamaServer::showReply(const Request &request) const
{
    const std::string model = request.json().value("model", std::string());
    const std::lock_guard lock(m_mutex);
    if (const nlohmann::json *details = installedDetails(model))
        return {200, details->dump(), {}, {}, false};
    return {404, errorBody("model '" + model + "' not found"), {}, {}, false};
}

FakeOllamaServer::Reply FakeOllamaServer::embedReply(const Request &request) const
{
    const nlohmann::json body = request.json();
    const std::string model = body.value("model", std::string());
    {
        const std::lock_guard lock(m_mutex);
        // The lock is released before the vectors are built because vectorFor takes m_mutex
        // itself.
        if (!installedDetails(model))
            return {404, errorBody("model \"" + model + "\" not found, try pulling it first"), {}, {}, false};
    }
    nlohmann::json embeddings = nlohmann::json::array();
    for (const nlohmann::json &input : body.value("input", nlohmann::json::array()))
        embeddings.push_back(vectorFor(input.get<std::string>()));
    return {200, nlohmann::json{{"model", model}, {"embeddings", embeddings}}.dump(), {}, {}, false};
}

FakeOllamaServer::Reply FakeOllamaServer::chatReply(const Request &request) const
{
    const std::string model = request.json().value("model", std::string());
    const std::lock_guard lock(m_mutex);
    if (!installedDetails(model))
        return {404, errorBody("model '" + model + "' not found"), {}, {}, false};
    return chatAnswer(model, m_chatAnswer);
}

FakeOllamaServer::Reply FakeOllamaServer::chatAnswer(const std::string &model, const std::string &content)
{
    const nlohmann::json answer
        = {{"model", model}, {"message", {{"role", "assistant"}, {"content", content}}}, {"done", true}};
    return {200, answer.dump(), {}, {}, false};
}

void FakeOllamaServer::waitOut(std::chrono::milliseconds delay)
{
    // Zero or negative delays return at once; otherwise the wait ends when the delay passes or
    // stop() sets m_stopping, whichever comes first.
    if (delay.count() <= 0)
        return;
    std::unique_lock lock(m_mutex);
    m_stopped.wait_for(lock, delay, [this] { return m_stopping; });
}
