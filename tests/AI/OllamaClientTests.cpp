#include "AI/FakeOllamaServer.h"
#include "App/AI/LocalAIPrivacy.h"
#include "App/AI/OllamaClient.h"
#include "App/AI/OllamaClientError.h"
#include "Support/AwaitInEventLoop.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const QString plannerModel = QStringLiteral("llama3.2");

class OllamaClientTest : public ::testing::Test {
protected:
    LocalAIConfiguration configuration() const { return {m_server.endpoint(), std::nullopt}; }

    // The client for a reply: one held back is waited for only 300 ms, so that the cases
    // of a slow server end soon; every other reply has the whole time-out, as a loaded
    // machine can take longer than that to answer at once.
    OllamaClient &clientFor(const FakeOllamaServer::Reply &reply)
    {
        return reply.delay > std::chrono::milliseconds::zero() ? m_shortClient : m_client;
    }

    OllamaClientError modelListError(const FakeOllamaServer::Reply &reply = {})
    {
        try {
            awaitInEventLoop(clientFor(reply).availableModelNames(configuration(), {}));
        } catch (const OllamaClientError &error) {
            return error;
        }
        ADD_FAILURE() << "The model list did not fail";
        return OllamaClientError::invalidResponse(QString());
    }

    OllamaChatRequest chatRequest() const
    {
        return {plannerModel, QStringLiteral("Help find a document."), QStringLiteral("Document request: lease"),
                nlohmann::json{{"type", "object"}, {"required", {"alternatives"}}}, 128};
    }

    OllamaClientError chatError()
    {
        try {
            awaitInEventLoop(m_client.chat(configuration(), chatRequest(), {}));
        } catch (const OllamaClientError &error) {
            return error;
        }
        ADD_FAILURE() << "The chat call did not fail";
        return OllamaClientError::invalidResponse(QString());
    }

    FakeOllamaServer m_server;
    OllamaClient m_client{std::make_shared<const PrivateHttpSession>()};
    OllamaClient m_shortClient{std::make_shared<const PrivateHttpSession>(300ms)};
};

}

TEST_F(OllamaClientTest, TheModelListIsTheServersNamesInItsOrderUnchanged)
{
    m_server.answer("/api/tags",
                    FakeOllamaServer::Reply{200,
                                            R"({"models":[{"name":"Nomic-Embed-Text:latest","size":1},)"
                                            R"({"name":"llama3.2:3b"},{"name":"llama3.2:3b"}],"extra":true})"});

    const QStringList names = awaitInEventLoop(m_client.availableModelNames(configuration(), {}));

    EXPECT_EQ(names,
              (QStringList{QStringLiteral("Nomic-Embed-Text:latest"), QStringLiteral("llama3.2:3b"),
                           QStringLiteral("llama3.2:3b")}));
    const std::vector<FakeOllamaServer::Request> received = m_server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "GET");
    EXPECT_EQ(received[0].path, "/api/tags");
    EXPECT_TRUE(received[0].body.empty());
}

TEST_F(OllamaClientTest, AnEmptyModelListIsNoFailure)
{
    EXPECT_TRUE(awaitInEventLoop(m_client.availableModelNames(configuration(), {})).isEmpty());
}

TEST_F(OllamaClientTest, AModelListThatCannotBeReadFailsAsDesigned)
{
    // 27 bytes before the run of n, whose first 133 bytes fill the 160 quoted.
    const std::string longBody
        = std::string(R"({"status":"ok",)") + "\n\t\"note\":  \"" + std::string(200, 'n') + "\"}";
    struct Case {
        const char *name;
        FakeOllamaServer::Reply reply;
        OllamaClientError error;
    };
    const Case cases[] = {
        {"status 500 with an empty body", {500, ""}, OllamaClientError::httpStatus(500, QString())},
        {"status 404 with a body",
         {404, "404 page not found"},
         OllamaClientError::httpStatus(404, QStringLiteral("404 page not found"))},
        {"a failing status whose body is not UTF-8",
         {503, "\xff\xfe busy"},
         OllamaClientError::httpStatus(503, QStringLiteral("Unknown response"))},
        {"a redirect",
         {301, "", {{"Location", "http://192.0.2.10/api/tags"}}},
         OllamaClientError::httpStatus(301, QString())},
        {"a body without models, quoted by its first 160 bytes on one line",
         {200, longBody},
         OllamaClientError::invalidResponse(
             QLatin1String("Undecodable /api/tags body: ")
             + QString::fromStdString(R"({"status":"ok", "note": ")" + std::string(160 - 27, 'n')))},
        {"a model without a name",
         {200, R"({"models":[{"model":"x"}]})"},
         OllamaClientError::invalidResponse(
             QStringLiteral("Undecodable /api/tags body: {\"models\":[{\"model\":\"x\"}]}"))},
        {"models that are no list",
         {200, R"({"models":{}})"},
         OllamaClientError::invalidResponse(QStringLiteral("Undecodable /api/tags body: {\"models\":{}}"))},
        {"a slow server", {200, R"({"models":[]})", {}, 10min}, OllamaClientError::timedOut(QString())},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        m_server.answer("/api/tags", test.reply);
        EXPECT_EQ(modelListError(test.reply), test.error);
    }
}

TEST_F(OllamaClientTest, AModelListFromAnotherHostIsRefusedWithoutARequest)
{
    const LocalAIConfiguration remote{QUrl(QStringLiteral("http://192.0.2.10:11434")), std::nullopt};
    try {
        awaitInEventLoop(m_client.availableModelNames(remote, {}));
        ADD_FAILURE() << "A remote endpoint was asked";
    } catch (const OllamaClientError &error) {
        EXPECT_EQ(
            error,
            OllamaClientError::invalidResponse(QStringLiteral("Ollama must use a loopback address on this computer")));
    }
}

TEST_F(OllamaClientTest, AServerThatIsGoneIsUnreachable)
{
    m_server.stop();
    const OllamaClientError error = modelListError();
    EXPECT_EQ(error.kind(), OllamaClientError::Kind::Unreachable);
    EXPECT_TRUE(error.message().startsWith(QStringLiteral("Ollama is not reachable. ")))
        << error.message().toStdString();
}

TEST_F(OllamaClientTest, CancellingTheCallerCancelsTheModelList)
{
    m_server.answer("/api/tags", FakeOllamaServer::Reply{200, R"({"models":[]})", {}, 10min});
    const OllamaClient client(LocalAIPrivacy::session());
    CancellationSource source;

    QCoro::Task<QStringList> listing = client.availableModelNames(configuration(), source.token());
    drainEventLoop([this] { return !m_server.received().empty(); });
    source.cancel();

    EXPECT_THROW(awaitInEventLoop(std::move(listing)), CancellationError);
}

TEST_F(OllamaClientTest, AChatIsOneGreedyStructuredQuestionAfterTheLocalCheck)
{
    m_server.installModel("llama3.2");
    m_server.setChatAnswer(R"({"alternatives":["retainer","engagement letter"]})");

    const QString answer = awaitInEventLoop(m_client.chat(configuration(), chatRequest(), {}));

    EXPECT_EQ(answer, QStringLiteral(R"({"alternatives":["retainer","engagement letter"]})"));
    const std::vector<FakeOllamaServer::Request> received = m_server.received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].path, "/api/show");
    EXPECT_EQ(received[1].path, "/api/chat");
    EXPECT_EQ(received[1].headers.find("Content-Type")->second, "application/json");
    const nlohmann::json expected = {
        {"model", "llama3.2"},
        {"messages",
         {{{"role", "system"}, {"content", "Help find a document."}},
          {{"role", "user"}, {"content", "Document request: lease"}}}},
        {"stream", false},
        {"format", {{"type", "object"}, {"required", {"alternatives"}}}},
        {"options", {{"temperature", 0}, {"top_k", 1}, {"num_predict", 128}}},
    };
    EXPECT_EQ(received[1].json(), expected);
}

TEST_F(OllamaClientTest, AChatThatCannotBeAnsweredFailsAsDesigned)
{
    struct Case {
        const char *name;
        nlohmann::json details;
        std::optional<FakeOllamaServer::Reply> chatReply;
        OllamaClientError error;
        bool asked;
    };
    const Case cases[] = {
        {"a forwarding model",
         {{"details", {{"format", "gguf"}}}, {"remote_host", "https://ollama.com:443"}},
         std::nullopt,
         OllamaClientError::invalidResponse(LocalAIPrivacy::forwardingModelRefusal),
         false},
        {"a model that goes missing", FakeOllamaServer::localModelDetails(),
         FakeOllamaServer::Reply{500, R"({"error":"model \"llama3.2\" not found, try pulling it first"})"},
         OllamaClientError::modelUnavailable(plannerModel), true},
        {"a server error", FakeOllamaServer::localModelDetails(), FakeOllamaServer::Reply{500, "out of memory"},
         OllamaClientError::httpStatus(500, QStringLiteral("out of memory")), true},
        {"an answer without a message", FakeOllamaServer::localModelDetails(),
         FakeOllamaServer::Reply{200, R"({"done":true})"},
         OllamaClientError::invalidResponse(QStringLiteral("Undecodable /api/chat body")), true},
        {"a slow model", FakeOllamaServer::localModelDetails(), FakeOllamaServer::Reply{200, "{}", {}, 10min},
         OllamaClientError::timedOut(plannerModel), true},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        FakeOllamaServer server;
        server.installModel("llama3.2", test.details);
        if (test.chatReply)
            server.answer("/api/chat", *test.chatReply);
        try {
            OllamaClient &client = test.chatReply ? clientFor(*test.chatReply) : m_client;
            awaitInEventLoop(client.chat({server.endpoint(), std::nullopt}, chatRequest(), {}));
            ADD_FAILURE() << "The chat call did not fail";
        } catch (const OllamaClientError &error) {
            EXPECT_EQ(error, test.error) << error.message().toStdString();
        }
        EXPECT_EQ(server.received("/api/chat").size(), test.asked ? 1u : 0u);
    }
}

TEST_F(OllamaClientTest, ChatModelAvailabilityNamesWhyTheModelCannotAnswer)
{
    using Reason = LocalModelAvailability::Reason;
    struct Case {
        const char *name;
        QString model;
        std::optional<nlohmann::json> installed;
        std::optional<FakeOllamaServer::Reply> tags;
        bool serverGone;
        std::optional<Reason> reason;
        QString sentence;
    };
    const Case cases[] = {
        {"an installed local model", plannerModel, FakeOllamaServer::localModelDetails(), std::nullopt, false,
         std::nullopt, QString()},
        {"no model chosen", QStringLiteral("  "), std::nullopt, std::nullopt, false, Reason::NoModelChosen,
         QStringLiteral("Choose a local model for AI search in Settings > Search.")},
        {"no server", plannerModel, std::nullopt, std::nullopt, true, Reason::ServerUnreachable,
         QStringLiteral("AI search with a model needs a local Ollama server on this computer.")},
        {"a model that is not installed", plannerModel, std::nullopt, std::nullopt, false, Reason::ModelNotInstalled,
         QStringLiteral("The local model for AI search is not installed. Install it with Ollama, then try again.")},
        {"a forwarding model", plannerModel, nlohmann::json{{"details", {{"format", "gguf"}}}, {"remote_model", "x"}},
         std::nullopt, false, Reason::ModelNotInstalled,
         QStringLiteral("The local model for AI search is not installed. Install it with Ollama, then try again.")},
        {"a model that is no model file", plannerModel, nlohmann::json{{"details", {{"format", "safetensors"}}}},
         std::nullopt, false, Reason::ModelNotInstalled,
         QStringLiteral("The local model for AI search is not installed. Install it with Ollama, then try again.")},
        {"a failing model list", plannerModel, FakeOllamaServer::localModelDetails(), FakeOllamaServer::Reply{500, ""},
         false, Reason::Unavailable, QStringLiteral("The local model is unavailable right now.")},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        FakeOllamaServer server;
        if (test.installed)
            server.installModel("llama3.2", *test.installed);
        if (test.tags)
            server.answer("/api/tags", *test.tags);
        if (test.serverGone)
            server.stop();

        const LocalModelAvailability availability
            = awaitInEventLoop(m_client.chatModelAvailability({server.endpoint(), std::nullopt}, test.model, {}));

        EXPECT_EQ(availability.unavailableReason, test.reason);
        EXPECT_EQ(availability.sentence(), test.sentence);
        EXPECT_EQ(availability.modelName, test.model.trimmed());
        if (!test.model.trimmed().isEmpty() && !test.serverGone) {
            EXPECT_EQ(server.received("/api/tags").size(), 1u);
        }
        EXPECT_TRUE(server.received("/api/chat").empty());
    }
}
