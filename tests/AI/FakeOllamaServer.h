#pragma once

#include <QUrl>

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

// A real HTTP server on 127.0.0.1, on a free port, that answers "api/tags", "api/show",
// "api/embed" and "api/chat" the way a local Ollama does, for the models installed in it.
// Tests replace any answer with a scripted one: another status or body, a delay, extra
// headers (a redirect, a cookie), or a body broken off midway. Every request is recorded.
//
// Delayed answers wait until their delay passes or the server stops, so stopping never
// waits for them.
class FakeOllamaServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::multimap<std::string, std::string> headers;
        std::string body;

        // The body as JSON; null when it is none.
        nlohmann::json json() const;
        bool hasHeader(const std::string &name) const;
    };

    struct Reply {
        Reply() = default;
        Reply(int status, std::string body, std::vector<std::pair<std::string, std::string>> headers = {},
              std::chrono::milliseconds delay = {}, bool breakOff = false)
            : status(status)
            , body(std::move(body))
            , headers(std::move(headers))
            , delay(delay)
            , breakOff(breakOff)
        {
        }

        int status = 200;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        std::chrono::milliseconds delay{0};
        // Announces the whole body but sends only its first half, then closes the connection.
        bool breakOff = false;
    };

    using Handler = std::function<Reply(const Request &)>;

    FakeOllamaServer();
    ~FakeOllamaServer();
    FakeOllamaServer(const FakeOllamaServer &) = delete;
    FakeOllamaServer &operator=(const FakeOllamaServer &) = delete;

    // "http://127.0.0.1:<port>"
    QUrl endpoint() const;
    int port() const { return m_port; }

    // The server goes away: it stops listening, and delayed answers end at once.
    void stop();

    // A model the server lists and reports through "api/show" with details (by default a
    // "gguf" model file that forwards nowhere).
    void installModel(const std::string &name, nlohmann::json details = localModelDetails());
    static nlohmann::json localModelDetails();

    // The length of every vector the default "api/embed" answer returns (4 at first).
    void setEmbeddingDimension(int dimension);
    // The content of the default "api/chat" answer.
    void setChatAnswer(std::string content);
    // A successful "api/chat" answer of model with content, for scripted replies.
    static Reply chatAnswer(const std::string &model, const std::string &content);

    // Replaces the answer for path (e.g. "/api/embed") until the next call for that path.
    void answer(const std::string &path, Handler handler);
    void answer(const std::string &path, Reply reply);

    // The vector the default "api/embed" answer gives for input.
    std::vector<float> vectorFor(const std::string &input) const;

    std::vector<Request> received() const;
    std::vector<Request> received(const std::string &path) const;

private:
    Reply defaultReply(const Request &request) const;
    Reply installedModelsReply() const;
    Reply showReply(const Request &request) const;
    Reply embedReply(const Request &request) const;
    Reply chatReply(const Request &request) const;
    const nlohmann::json *installedDetails(const std::string &model) const;
    void waitOut(std::chrono::milliseconds delay);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stopping = false;
    std::vector<std::pair<std::string, nlohmann::json>> m_models;
    std::map<std::string, Handler> m_handlers;
    std::vector<Request> m_received;
    int m_dimension = 4;
    std::string m_chatAnswer = R"({"alternatives":["retainer"]})";
};
