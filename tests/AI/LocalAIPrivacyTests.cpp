#include "AI/FakeOllamaServer.h"
#include "App/AI/HttpTransportError.h"
#include "App/AI/LocalAIPrivacy.h"
#include "App/AI/OllamaClientError.h"
#include "Support/AwaitInEventLoop.h"

#include <gtest/gtest.h>

namespace {

const QString model = QStringLiteral("nomic-embed-text");

// The sentence requireLocalModel failed with; empty when it accepted the model.
QString refusal(const FakeOllamaServer &server, const QString &name = model)
{
    try {
        awaitInEventLoop(LocalAIPrivacy::requireLocalModel(LocalAIPrivacy::session(), server.endpoint(), name, {}));
    } catch (const MaroviError &error) {
        return error.message();
    }
    return QString();
}

QString invalid(const QString &detail)
{
    return OllamaClientError::invalidResponse(detail).message();
}

}

TEST(LocalAIPrivacyTest, OnlyAModelFileStoredHereIsAccepted)
{
    struct Case {
        const char *name;
        FakeOllamaServer::Reply reply;
        QString refusal;
    };
    const QString forwards = invalid(LocalAIPrivacy::forwardingModelRefusal);
    const QString unverified = invalid(LocalAIPrivacy::unverifiedModelFileRefusal);
    const QString unreadable
        = invalid(QStringLiteral("Ollama returned unreadable model details. No document text was sent."));
    const Case cases[] = {
        {"a gguf model file", {200, R"({"details":{"format":"gguf"},"license":"MIT"})"}, QString()},
        {"empty remote fields count as absent",
         {200, R"({"details":{"format":"gguf"},"remote_host":"","remote_model":""})"},
         QString()},
        {"null remote fields count as absent", {200, R"({"details":{"format":"gguf"},"remote_host":null})"}, QString()},
        {"a remote host, even with gguf",
         {200, R"({"details":{"format":"gguf"},"remote_host":"https://ollama.com:443"})"},
         forwards},
        {"a remote model", {200, R"({"details":{"format":"gguf"},"remote_model":"gpt-oss:120b"})"}, forwards},
        {"a forwarding model without details", {200, R"({"remote_host":"https://ollama.com:443"})"}, forwards},
        {"GGUF in capitals", {200, R"({"details":{"format":"GGUF"}})"}, unverified},
        {"another format", {200, R"({"details":{"format":"safetensors"}})"}, unverified},
        {"details without a format", {200, R"({"details":{"family":"llama"}})"}, unverified},
        {"no details", {200, R"({"license":"MIT"})"}, unverified},
        {"an empty body", {200, ""}, unreadable},
        {"a body that is not JSON", {200, "<html>ok</html>"}, unreadable},
        {"a JSON array", {200, "[]"}, unreadable},
        {"a remote host that is not text", {200, R"({"details":{"format":"gguf"},"remote_host":7})"}, unreadable},
        {"a missing model",
         {404, R"({"error":"model 'nomic-embed-text' not found"})"},
         QStringLiteral("The local model nomic-embed-text is not installed in Ollama.")},
        {"a server error",
         {500, "boom"},
         invalid(QStringLiteral(
             "Could not verify that the Ollama model runs locally (HTTP 500). No document text was sent."))},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        FakeOllamaServer server;
        server.answer("/api/show", test.reply);

        EXPECT_EQ(refusal(server), test.refusal);

        const std::vector<FakeOllamaServer::Request> received = server.received();
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].method, "POST");
        EXPECT_EQ(received[0].path, "/api/show");
        EXPECT_EQ(received[0].json(), (nlohmann::json{{"model", "nomic-embed-text"}}));
        EXPECT_EQ(received[0].headers.find("Content-Type")->second, "application/json");
    }
}

TEST(LocalAIPrivacyTest, TheModelNameIsSentAsConfigured)
{
    FakeOllamaServer server;
    server.installModel("nomic-embed-text");

    EXPECT_EQ(refusal(server, QStringLiteral("Nomic-Embed-Text ")),
              QStringLiteral("The local model Nomic-Embed-Text  is not installed in Ollama."));
    EXPECT_EQ(server.received("/api/show").at(0).json(), (nlohmann::json{{"model", "Nomic-Embed-Text "}}));
}

TEST(LocalAIPrivacyTest, AnEndpointOnAnotherHostIsRefusedWithoutARequest)
{
    FakeOllamaServer server;
    server.installModel("nomic-embed-text");
    const QUrl remote(QStringLiteral("http://192.0.2.10:%1").arg(server.port()));

    try {
        awaitInEventLoop(LocalAIPrivacy::requireLocalModel(LocalAIPrivacy::session(), remote, model, {}));
        ADD_FAILURE() << "A remote endpoint was accepted";
    } catch (const OllamaClientError &error) {
        EXPECT_EQ(
            error,
            OllamaClientError::invalidResponse(QStringLiteral("Ollama must use a loopback address on this computer.")));
    }
    EXPECT_TRUE(server.received().empty());
}

TEST(LocalAIPrivacyTest, ARedirectIsRefusedWithItsStatusAndNotFollowed)
{
    FakeOllamaServer server;
    FakeOllamaServer elsewhere;
    elsewhere.installModel("nomic-embed-text");
    server.answer(
        "/api/show",
        FakeOllamaServer::Reply{307, "", {{"Location", elsewhere.endpoint().toString().toStdString() + "/api/show"}}});

    EXPECT_EQ(refusal(server),
              invalid(QStringLiteral(
                  "Could not verify that the Ollama model runs locally (HTTP 307). No document text was sent.")));
    EXPECT_EQ(server.received().size(), 1u);
    EXPECT_TRUE(elsewhere.received().empty());
}

TEST(LocalAIPrivacyTest, AFailedExchangeIsPassedOnUnchanged)
{
    FakeOllamaServer server;
    server.stop();

    EXPECT_THROW(
        awaitInEventLoop(LocalAIPrivacy::requireLocalModel(LocalAIPrivacy::session(), server.endpoint(), model, {})),
        HttpTransportError);
}
