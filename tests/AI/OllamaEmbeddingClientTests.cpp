/*
 * Tests the Ollama embedding client against a fake local server. The client is expected to check
 * the model with /api/show before it sends any text to /api/embed, and to add search prefixes to
 * texts only for nomic-embed-text models. It must refuse endpoints that are not loopback and
 * models that forward elsewhere, and it maps bad bodies and HTTP statuses to its own error kinds.
 * It must also let waiting batches be cancelled. The fixture installs nomic-embed-text on a fresh
 * server for each test and builds clients on shared sessions. Table cases run under SCOPED_TRACE,
 * so a failure names its case.
 */
#include "AI/FakeOllamaServer.h"
#include "App/AI/HttpTransportError.h"
#include "App/AI/LocalAIPrivacy.h"
#include "App/AI/OllamaClientError.h"
#include "App/AI/OllamaEmbeddingClient.h"
#include "Common/TemporaryFolder.h"
#include "Model/AppPreferences.h"
#include "Support/AwaitInEventLoop.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"
#include "Support/WithBackgroundWork.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace std::chrono_literals;
using Vectors = std::vector<std::vector<float>>;

// The default model name: the fixture installs it, and the settings test expects it whenever no
// usable setting exists.
const QString nomic = QStringLiteral("nomic-embed-text");

// Builds distinct texts so each vector can be matched to its input by index; for example, a count
// of 3 gives "passage 0 about the lease" through "passage 2 about the lease", and a count of zero
// or less gives an empty list.
QStringList numberedTexts(int count)
{
    QStringList texts;
    for (int index = 0; index < count; ++index)
        texts.append(QStringLiteral("passage %1 about the lease").arg(index));
    return texts;
}

class OllamaEmbeddingClientTest : public ::testing::Test {
protected:
    // Every test starts with the default model installed, so the client's model check passes
    // unless a test changes the server's answers.
    OllamaEmbeddingClientTest() { m_server.installModel("nomic-embed-text"); }

    // Builds a client for this fixture's server on the session with the whole time-out.
    OllamaEmbeddingClient client(const QString &model = nomic) const
    {
        return OllamaEmbeddingClient(m_server.endpoint(), model, m_session);
    }

    // The client for a reply: one held back is waited for only 300 ms, so that the cases
    // of a slow model end soon; every other reply has the whole time-out, as a loaded
    // machine can take longer than that to answer at once.
    OllamaEmbeddingClient clientFor(const FakeOllamaServer::Reply &reply) const
    {
        return OllamaEmbeddingClient(m_server.endpoint(), nomic,
                                     reply.delay > std::chrono::milliseconds::zero() ? m_shortSession : m_session);
    }

    // Runs one embed call and returns the OllamaClientError it throws. If the call completes
    // instead, the test is marked failed, and an invalidResponse error with an empty message is
    // returned so that callers can still compare. Exceptions of any other type pass through and
    // fail the test.
    OllamaClientError embeddingError(OllamaEmbeddingClient provider, QStringList texts)
    {
        try {
            awaitInEventLoop(provider.embed(std::move(texts), {}));
        } catch (const OllamaClientError &error) {
            return error;
        }
        ADD_FAILURE() << "The embedding did not fail";
        return OllamaClientError::invalidResponse(QString());
    }

    // The requests this server receives are recorded, and tests read them back with received().
    FakeOllamaServer m_server;
    std::shared_ptr<const PrivateHttpSession> m_session = std::make_shared<const PrivateHttpSession>();
    std::shared_ptr<const PrivateHttpSession> m_shortSession = std::make_shared<const PrivateHttpSession>(300ms);
};

}

// A missing setting, a whitespace-only one or a value of the wrong type all fall back to
// nomic-embed-text. Any other value is trimmed but keeps its case, so "  MXBAI-Embed-Large:335m
// \n" becomes "MXBAI-Embed-Large:335m".
TEST(OllamaEmbeddingModelSettingTest, ABlankSettingMeansNomicEmbedText)
{
    TemporaryFolder folder;
    AppPreferences preferences(folder.filePath(QStringLiteral("settings.json")));
    const QString key = QStringLiteral("veltora.embeddingModel");
    EXPECT_EQ(OllamaEmbeddingClient::configuredModelName(preferences), nomic);
    preferences.setString(key, QStringLiteral(" \t\n"));
    EXPECT_EQ(OllamaEmbeddingClient::configuredModelName(preferences), nomic);
    preferences.setString(key, QStringLiteral("  MXBAI-Embed-Large:335m \n"));
    EXPECT_EQ(OllamaEmbeddingClient::configuredModelName(preferences), QStringLiteral("MXBAI-Embed-Large:335m"));
    // A boolean stored under the key counts as no setting at all.
    preferences.setBool(key, true);
    EXPECT_EQ(OllamaEmbeddingClient::configuredModelName(preferences), nomic);
}

// The identifier is "ollama/" plus the model name as given. It gains "/prefix-v1" only when the
// model is nomic-embed-text, in any case and with any tag, and then documents get
// "search_document: " while queries get "search_query: ". A name that merely contains it, such as
// "my-nomic-embed-text", gets neither.
TEST_F(OllamaEmbeddingClientTest, TheIdentifierSaysTheModelAndWhetherTextsAreMarked)
{
    struct Case {
        QString model;
        QString identifier;
        const char *documentPrefix;
        const char *queryPrefix;
    };
    const Case cases[] = {
        {nomic, QStringLiteral("ollama/nomic-embed-text/prefix-v1"), "search_document: ", "search_query: "},
        {QStringLiteral("Nomic-Embed-Text:v1.5"), QStringLiteral("ollama/Nomic-Embed-Text:v1.5/prefix-v1"),
         "search_document: ", "search_query: "},
        {QStringLiteral("mxbai-embed-large"), QStringLiteral("ollama/mxbai-embed-large"), "", ""},
        {QStringLiteral("my-nomic-embed-text"), QStringLiteral("ollama/my-nomic-embed-text"), "", ""},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.model.toStdString());
        // Each case uses its own server, so received("/api/embed") holds exactly this case's
        // document request and then its query request.
        FakeOllamaServer server;
        server.installModel(test.model.toStdString());
        OllamaEmbeddingClient provider(server.endpoint(), test.model, m_session);
        EXPECT_EQ(provider.identifier(), test.identifier);

        const Vectors documents = awaitInEventLoop(provider.embed({QStringLiteral("Lease of the first floor")}, {}));
        const std::optional<std::vector<float>> query
            = awaitInEventLoop(provider.embedQuery(QStringLiteral("lease"), {}));

        const std::vector<FakeOllamaServer::Request> embeds = server.received("/api/embed");
        ASSERT_EQ(embeds.size(), 2u);
        const std::string document = std::string(test.documentPrefix) + "Lease of the first floor";
        const std::string question = std::string(test.queryPrefix) + "lease";
        EXPECT_EQ(embeds[0].json(), (nlohmann::json{{"model", test.model.toStdString()}, {"input", {document}}}));
        EXPECT_EQ(embeds[1].json(), (nlohmann::json{{"model", test.model.toStdString()}, {"input", {question}}}));
        // vectorFor gives the vector the fake returns for an exact input, so matching it proves
        // the prefixed text was embedded and not the raw text.
        EXPECT_EQ(documents, Vectors{server.vectorFor(document)});
        EXPECT_EQ(query, server.vectorFor(question));
    }
}

// Sixteen texts go out as a single /api/embed request after one /api/show that carries only the
// model name, and the vectors come back in input order.
TEST_F(OllamaEmbeddingClientTest, ABatchOfSixteenIsOneCheckedRequestInOrder)
{
    const QStringList texts = numberedTexts(16);

    const Vectors vectors = awaitInEventLoop(client().embed(texts, {}));

    const std::vector<FakeOllamaServer::Request> received = m_server.received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].path, "/api/show");
    EXPECT_EQ(received[0].json(), (nlohmann::json{{"model", "nomic-embed-text"}}));
    EXPECT_EQ(received[1].path, "/api/embed");
    EXPECT_EQ(received[1].headers.find("Content-Type")->second, "application/json");
    const nlohmann::json inputs = received[1].json()["input"];
    ASSERT_EQ(inputs.size(), 16u);
    ASSERT_EQ(vectors.size(), 16u);
    for (int index = 0; index < 16; ++index) {
        const std::string sent = "search_document: " + texts[index].toStdString();
        EXPECT_EQ(inputs[index], sent);
        EXPECT_EQ(vectors[index], m_server.vectorFor(sent));
    }
}

// The server is stopped first, so any request at all would have failed; an empty list must return
// an empty result without one.
TEST_F(OllamaEmbeddingClientTest, AnEmptyListNeedsNoServer)
{
    m_server.stop();
    EXPECT_TRUE(awaitInEventLoop(client().embed({}, {})).empty());
    EXPECT_TRUE(m_server.received().empty());
}

// The host is checked before the empty-list shortcut, so even an empty list fails here.
TEST_F(OllamaEmbeddingClientTest, AnEndpointOnAnotherHostIsRefusedFirst)
{
    const OllamaEmbeddingClient remote(QUrl(QStringLiteral("http://ollama.example.com:11434")), nomic, m_session);
    const OllamaClientError loopback
        = OllamaClientError::invalidResponse(QStringLiteral("Ollama must use a loopback endpoint"));
    EXPECT_EQ(embeddingError(remote, {}), loopback);
    EXPECT_EQ(embeddingError(remote, {QStringLiteral("text")}), loopback);
}

// The /api/show reply names a remote host, so the model would forward text elsewhere. The client
// must refuse with the privacy message and send no /api/embed request.
TEST_F(OllamaEmbeddingClientTest, AModelThatIsNotLocalNeverSeesTheText)
{
    FakeOllamaServer server;
    server.installModel("nomic-embed-text",
                        {{"details", {{"format", "gguf"}}}, {"remote_host", "https://ollama.com:443"}});
    const OllamaEmbeddingClient provider(server.endpoint(), nomic, m_session);

    EXPECT_EQ(embeddingError(provider, {QStringLiteral("privileged memo")}),
              OllamaClientError::invalidResponse(LocalAIPrivacy::forwardingModelRefusal));
    EXPECT_TRUE(server.received("/api/embed").empty());
}

// The client does not filter vectors: different lengths (2 and 3) are kept, and 1e39, beyond the
// largest float, is expected to arrive as plus or minus infinity for the caller to reject.
TEST_F(OllamaEmbeddingClientTest, VectorsArePassedOnAsReceivedForTheCallerToValidate)
{
    m_server.answer("/api/embed",
                    FakeOllamaServer::Reply{200, R"({"embeddings":[[1,2],[0.5,0.25,-1],[1e39,-1e39,0]]})"});

    const Vectors vectors = awaitInEventLoop(client().embed(numberedTexts(3), {}));

    ASSERT_EQ(vectors.size(), 3u);
    EXPECT_EQ(vectors[0], (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(vectors[1], (std::vector<float>{0.5f, 0.25f, -1.0f}));
    ASSERT_EQ(vectors[2].size(), 3u);
    EXPECT_TRUE(std::isinf(vectors[2][0]) && vectors[2][0] > 0);
    EXPECT_TRUE(std::isinf(vectors[2][1]) && vectors[2][1] < 0);
}

// Short counts name both numbers. Malformed, non-numeric, missing or empty bodies are all
// "Undecodable". A 404, or a failing status whose error says the model was not found in any case,
// means modelUnavailable. Other statuses keep their body, or "Unknown response" when the body is
// not UTF-8. A redirect is not followed, and a reply slower than the short session times out.
TEST_F(OllamaEmbeddingClientTest, AnAnswerThatIsNoUsableEmbeddingFailsAsDesigned)
{
    struct Case {
        const char *name;
        FakeOllamaServer::Reply reply;
        OllamaClientError error;
    };
    const OllamaClientError undecodable
        = OllamaClientError::invalidResponse(QStringLiteral("Undecodable /api/embed body"));
    const Case cases[] = {
        {"two vectors for three texts",
         {200, R"({"embeddings":[[1,2],[3,4]]})"},
         OllamaClientError::invalidResponse(QStringLiteral("Expected 3 embeddings, received 2"))},
        {"NaN components", {200, R"({"embeddings":[[NaN,1],[1,2],[3,4]]})"}, undecodable},
        {"a component that is text", {200, R"({"embeddings":[["1"],[1],[2]]})"}, undecodable},
        {"no embeddings", {200, R"({"model":"nomic-embed-text"})"}, undecodable},
        {"an empty body", {200, ""}, undecodable},
        {"status 500 saying the model was not found",
         {500, R"({"error":"Model \"nomic-embed-text\" NOT FOUND, try pulling it first"})"},
         OllamaClientError::modelUnavailable(nomic)},
        {"status 404", {404, "gone"}, OllamaClientError::modelUnavailable(nomic)},
        {"status 400 with another body",
         {400, R"({"error":"input too long"})"},
         OllamaClientError::httpStatus(400, QStringLiteral(R"({"error":"input too long"})"))},
        {"a failing status whose body is not UTF-8",
         {500, "\xc3\x28"},
         OllamaClientError::httpStatus(500, QStringLiteral("Unknown response"))},
        {"a redirect",
         {302, "", {{"Location", "http://192.0.2.10/api/embed"}}},
         OllamaClientError::httpStatus(302, QString())},
        {"a slow model", {200, R"({"embeddings":[]})", {}, 10min}, OllamaClientError::timedOut(nomic)},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        m_server.answer("/api/embed", test.reply);
        // clientFor gives only the delayed case the 300 ms session, so the slow-model case ends
        // quickly.
        const OllamaClientError error = embeddingError(clientFor(test.reply), numberedTexts(3));
        EXPECT_EQ(error, test.error) << error.message().toStdString();
    }
    EXPECT_EQ(OllamaClientError::timedOut(nomic).message(),
              QStringLiteral("The local model nomic-embed-text took too long to answer."));
}

// The same provider first completes a batch, which shows the later failures come from the server
// and not from the client.
TEST_F(OllamaEmbeddingClientTest, AServerThatGoesAwayEndsTheBatchItWasAnswering)
{
    OllamaEmbeddingClient provider = client();
    EXPECT_EQ(awaitInEventLoop(provider.embed(numberedTexts(16), {})).size(), 16u);

    // A reply marked breakOff must end the batch as the client's Unreachable error rather than as
    // a raw transport error.
    FakeOllamaServer::Reply brokenOff{200, R"({"embeddings":[[1,2,3,4],[1,2,3,4],[1,2,3,4]]})"};
    brokenOff.breakOff = true;
    m_server.answer("/api/embed", brokenOff);
    const OllamaClientError cutShort = embeddingError(provider, numberedTexts(3));
    EXPECT_EQ(cutShort.kind(), OllamaClientError::Kind::Unreachable);
    EXPECT_TRUE(cutShort.message().startsWith(QStringLiteral("Ollama is not reachable. ")))
        << cutShort.message().toStdString();

    // The next batch's local-only check finds nobody, and passes that on as it came.
    m_server.stop();
    EXPECT_THROW(awaitInEventLoop(provider.embed(numberedTexts(16), {})), HttpTransportError);
}

// Three batches wait on replies held back for ten minutes, all tied to one cancellation source;
// the session comes from LocalAIPrivacy rather than the fixture.
TEST_F(OllamaEmbeddingClientTest, EmbeddingsWaitOffTheBackgroundThreadsAndStopWhenCancelled)
{
    m_server.answer("/api/embed", FakeOllamaServer::Reply{200, R"({"embeddings":[]})", {}, 10min});
    OllamaEmbeddingClient provider(m_server.endpoint(), nomic, LocalAIPrivacy::session());
    CancellationSource source;
    std::vector<QCoro::Task<Vectors>> waiting;
    for (int batch = 0; batch < 3; ++batch)
        waiting.push_back(provider.embed(numberedTexts(16), source.token()));
    // Waits until all three requests have reached the server, so that each batch is truly waiting
    // before the background work runs and before the cancel.
    drainEventLoop([this] { return m_server.received("/api/embed").size() == 3; });

    // This work finishes while the three batches still wait, which shows the waits do not occupy
    // the background threads.
    auto work = withBackgroundWork([] { return QStringLiteral("free"); });
    EXPECT_EQ(awaitInEventLoop(std::move(work)), QStringLiteral("free"));

    source.cancel();
    for (QCoro::Task<Vectors> &batch : waiting)
        EXPECT_THROW(awaitInEventLoop(std::move(batch)), CancellationError);
}
