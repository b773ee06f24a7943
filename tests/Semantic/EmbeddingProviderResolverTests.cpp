/*
 * Checks how EmbeddingProviderResolver picks a provider: an Ollama client when the fake server's
 * /api/tags lists the configured or default embedding model and /api/show describes it as a local
 * gguf model, otherwise the provider from the injected built-in factory, and nothing when that
 * factory returns null. The fixture keeps preferences in a temporary folder, writes the fake
 * server's endpoint into them, and counts every call of its factory. Tests run currentProvider
 * through the event loop, then compare the returned provider, resolvedProvider and the request
 * paths the server recorded. Gate holds the first model list so a choice can stay pending while a
 * test invalidates or starts another.
 */
#include "AI/FakeOllamaServer.h"
#include "Common/TemporaryFolder.h"
#include "ScriptedEmbeddingProvider.h"
#include "Support/AwaitInEventLoop.h"

#include "App/AI/OllamaEmbeddingClient.h"
#include "App/Semantic/EmbeddingProviderResolver.h"
#include "Model/AppPreferences.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>

namespace {

// Preference keys read by the resolver: the server endpoint, which the fixture points at a fake
// server, and the embedding model name, which tests set or remove.
const QString endpointKey = QStringLiteral("veltora.ollamaEndpoint");
const QString modelKey = QStringLiteral("veltora.embeddingModel");

// Holds the server's answers until the test opens it. It opens when it goes, so a held
// answer never keeps the server from stopping.
class Gate {
public:
    // Opening here lets a reply handler blocked in wait return. The fixture declares m_gate last,
    // so it is destroyed first and the server can then stop.
    ~Gate() { open(); }
    void open()
    {
        // call_once lets a test open the gate and the destructor open it again; a second set_value
        // on the promise would throw std::future_error.
        std::call_once(m_opened, [this] { m_promise.set_value(); });
    }
    void wait() const { m_opening.wait(); }

private:
    std::promise<void> m_promise;
    // Initialised from m_promise, which is declared just above and so already built; sharing the
    // future lets every held handler wait on it.
    std::shared_future<void> m_opening = m_promise.get_future().share();
    std::once_flag m_opened;
};

class EmbeddingProviderResolverTest : public ::testing::Test {
protected:
    // The body runs after every member, m_resolver included, is built, so the endpoint setting is
    // in place before any test asks for a provider.
    EmbeddingProviderResolverTest() { m_preferences.setString(endpointKey, m_server.endpoint().toString()); }

    // A resolver of its own on server, sharing this test's preferences and built-in provider.
    EmbeddingProviderResolver resolverOn(const FakeOllamaServer &server)
    {
        // Overwrites the shared endpoint setting, which stays on this server until the next call.
        m_preferences.setString(endpointKey, server.endpoint().toString());
        // The factory captures this fixture, so the returned resolver must not outlive it.
        return EmbeddingProviderResolver(m_preferences, builtInFactory());
    }

    EmbeddingProviderResolver::BuiltInFactory builtInFactory()
    {
        // Counts every call, including those that return null while m_builtInAvailable is false.
        return [this]() -> std::shared_ptr<EmbeddingProviding> {
            ++m_builtInsMade;
            if (!m_builtInAvailable)
                return nullptr;
            return std::make_shared<ScriptedEmbeddingProvider>(QStringLiteral("apple/nlembedding-en"));
        };
    }

    static std::shared_ptr<EmbeddingProviding> current(EmbeddingProviderResolver &resolver)
    {
        return awaitInEventLoop(resolver.currentProvider({}));
    }
    std::shared_ptr<EmbeddingProviding> current() { return current(m_resolver); }

    static std::vector<std::string> paths(const FakeOllamaServer &server)
    {
        std::vector<std::string> paths;
        for (const FakeOllamaServer::Request &request : server.received())
            paths.push_back(request.path);
        return paths;
    }

    static std::vector<std::string> shownModels(const FakeOllamaServer &server)
    {
        std::vector<std::string> models;
        // Collects the model field of each /api/show request body, or an empty string where the
        // body has none.
        for (const FakeOllamaServer::Request &request : server.received("/api/show"))
            models.push_back(request.json().value("model", std::string()));
        return models;
    }

    static bool isBuiltIn(const std::shared_ptr<EmbeddingProviding> &provider)
    {
        // Every ScriptedEmbeddingProvider in these tests comes from builtInFactory, so the type
        // alone marks a built-in.
        return std::dynamic_pointer_cast<ScriptedEmbeddingProvider>(provider) != nullptr;
    }

    static std::shared_ptr<OllamaEmbeddingClient> asOllama(const std::shared_ptr<EmbeddingProviding> &provider)
    {
        return std::dynamic_pointer_cast<OllamaEmbeddingClient>(provider);
    }

    // Holds the first "api/tags" answer at the gate; later ones answer at once. Both list
    // nomic-embed-text.
    void holdFirstModelList()
    {
        // The counter sits in a shared_ptr so copies of the handler share one count; only the
        // first call blocks on the gate.
        m_server.answer("/api/tags", [this, asked = std::make_shared<std::atomic<int>>(0)](const auto &) {
            if (++*asked == 1)
                m_gate.wait();
            return FakeOllamaServer::Reply(200, R"({"models":[{"name":"nomic-embed-text:latest"}]})");
        });
    }

    void waitForModelLists(std::size_t count)
    {
        // Spins the event loop until count model lists have been requested, so a started choice is
        // known to be waiting on the gate.
        drainEventLoop([&] { return m_server.received("/api/tags").size() >= count; });
    }

    // Declaration order matters: m_preferences needs m_folder's path, and m_resolver's factory
    // reads the two counters, all built before it.
    TemporaryFolder m_folder;
    AppPreferences m_preferences{m_folder.filePath(QStringLiteral("settings.json"))};
    FakeOllamaServer m_server;
    std::atomic<int> m_builtInsMade = 0;
    std::atomic<bool> m_builtInAvailable = true;
    EmbeddingProviderResolver m_resolver{m_preferences, builtInFactory()};
    Gate m_gate;
};

}

// A choice left pending at the gate stores nothing; only once its model list answers does
// resolvedProvider take the returned Ollama client, and the built-in factory is never called.
TEST_F(EmbeddingProviderResolverTest, TheChosenProviderIsNothingUntilAChoiceEnds)
{
    m_server.installModel("nomic-embed-text");
    EXPECT_EQ(m_resolver.resolvedProvider(), nullptr);
    EXPECT_TRUE(m_server.received().empty());

    // Set before currentProvider, so its first /api/tags request is the held one.
    holdFirstModelList();
    QCoro::Task<std::shared_ptr<EmbeddingProviding>> choice = m_resolver.currentProvider({});
    waitForModelLists(1);
    EXPECT_EQ(m_resolver.resolvedProvider(), nullptr);
    m_gate.open();
    const std::shared_ptr<EmbeddingProviding> chosen = awaitInEventLoop(std::move(choice));

    ASSERT_NE(asOllama(chosen), nullptr);
    EXPECT_EQ(m_resolver.resolvedProvider(), chosen);
    EXPECT_EQ(m_builtInsMade.load(), 0);
}

TEST_F(EmbeddingProviderResolverTest, AnInstalledLocalModelIsUsedUnderItsConfiguredName)
{
    struct Case {
        const char *name;
        std::optional<QString> setting;
        std::string installed;
        QString model;
    };
    // No setting means the default name; an untagged setting matches the installed ':latest' name,
    // yet the client keeps the untagged name; a tagged setting must match exactly.
    const Case cases[] = {
        {"no setting", std::nullopt, "nomic-embed-text", QStringLiteral("nomic-embed-text")},
        {"a name without a tag", QStringLiteral("nomic-embed-text"), "nomic-embed-text:latest",
         QStringLiteral("nomic-embed-text")},
        {"a name with a tag", QStringLiteral("mxbai-embed-large:335m"), "mxbai-embed-large:335m",
         QStringLiteral("mxbai-embed-large:335m")},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        FakeOllamaServer server;
        server.installModel(test.installed);
        if (test.setting)
            m_preferences.setString(modelKey, *test.setting);
        else
            m_preferences.removeValue(modelKey);
        EmbeddingProviderResolver resolver = resolverOn(server);

        const std::shared_ptr<OllamaEmbeddingClient> chosen = asOllama(current(resolver));

        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(chosen->modelName(), test.model);
        EXPECT_EQ(chosen->endpoint(), server.endpoint());
        // One model list, then one show request for the configured name, in that order.
        EXPECT_EQ(paths(server), (std::vector<std::string>{"/api/tags", "/api/show"}));
        EXPECT_EQ(shownModels(server), std::vector<std::string>{test.model.toStdString()});
        EXPECT_TRUE(awaitInEventLoop(chosen->embedQuery(QStringLiteral("lease"), {})).has_value());
    }
    EXPECT_EQ(m_builtInsMade.load(), 0);
}

TEST_F(EmbeddingProviderResolverTest, WithoutAUsableModelListTheBuiltInProviderIsKept)
{
    struct Case {
        const char *name;
        std::optional<FakeOllamaServer::Reply> tags;
    };
    // In each case the resolver falls back once and keeps that choice: the second call asks
    // nothing more, and the factory runs once per resolver.
    const Case cases[] = {
        {"no server", std::nullopt},
        {"an error status", FakeOllamaServer::Reply(500, R"({"error":"internal"})")},
        {"an undecodable list", FakeOllamaServer::Reply(200, "<html>Ollama</html>")},
        {"a redirect", FakeOllamaServer::Reply(302, "", {{"Location", "http://127.0.0.1:1/api/tags"}})},
        {"a list broken off", FakeOllamaServer::Reply(200, R"({"models":[{"name":"nomic-embed-text:latest"}]})",
                                                      {}, {}, true)},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        FakeOllamaServer server;
        server.installModel("nomic-embed-text");
        if (test.tags)
            server.answer("/api/tags", *test.tags);
        else
            server.stop();
        EmbeddingProviderResolver resolver = resolverOn(server);
        // m_builtInsMade counts across all cases, so each case compares with its own starting
        // value.
        const int builtInsBefore = m_builtInsMade;

        const std::shared_ptr<EmbeddingProviding> chosen = current(resolver);
        const std::vector<std::string> asked = paths(server);
        const std::shared_ptr<EmbeddingProviding> again = current(resolver);

        EXPECT_TRUE(isBuiltIn(chosen));
        EXPECT_EQ(again, chosen);
        EXPECT_EQ(resolver.resolvedProvider(), chosen);
        EXPECT_EQ(asked, test.tags ? std::vector<std::string>{"/api/tags"} : std::vector<std::string>{});
        EXPECT_EQ(paths(server), asked);
        EXPECT_EQ(m_builtInsMade.load(), builtInsBefore + 1);
    }
}

// Only the configured or default name is looked for: mxbai-embed-large being installed leads to no
// show request, and the built-in is chosen.
TEST_F(EmbeddingProviderResolverTest, AModelThatIsNotInstalledIsNeverAskedAbout)
{
    m_server.installModel("mxbai-embed-large");

    EXPECT_TRUE(isBuiltIn(current()));
    EXPECT_EQ(paths(m_server), std::vector<std::string>{"/api/tags"});
}

TEST_F(EmbeddingProviderResolverTest, AModelThatIsNotALocalFileLeadsToTheBuiltInProvider)
{
    struct Case {
        const char *name;
        nlohmann::json details;
        std::optional<FakeOllamaServer::Reply> show;
    };
    // A model with a remote_host or a non-gguf format, a show reply of 404 or one broken off all
    // lead to the built-in, and the second call sends no further request.
    const Case cases[] = {
        {"a model that forwards", {{"details", {{"format", "gguf"}}}, {"remote_host", "https://ollama.com:443"}},
         std::nullopt},
        {"a model that is not gguf", {{"details", {{"format", "safetensors"}}}}, std::nullopt},
        {"details that are gone", FakeOllamaServer::localModelDetails(),
         FakeOllamaServer::Reply(404, R"({"error":"model 'nomic-embed-text' not found"})")},
        {"details broken off", FakeOllamaServer::localModelDetails(),
         FakeOllamaServer::Reply(200, FakeOllamaServer::localModelDetails().dump(), {}, {}, true)},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        FakeOllamaServer server;
        server.installModel("nomic-embed-text", test.details);
        if (test.show)
            server.answer("/api/show", *test.show);
        EmbeddingProviderResolver resolver = resolverOn(server);

        EXPECT_TRUE(isBuiltIn(current(resolver)));
        EXPECT_TRUE(isBuiltIn(current(resolver)));
        EXPECT_EQ(paths(server), (std::vector<std::string>{"/api/tags", "/api/show"}));
    }
}

// A failed choice that yields null is still kept: the second call neither asks again nor calls the
// factory, and even a now-available built-in is not used until invalidate clears the choice.
TEST_F(EmbeddingProviderResolverTest, WithNeitherProviderNothingIsChosenUntilInvalidated)
{
    m_server.stop();
    m_builtInAvailable = false;

    EXPECT_EQ(current(), nullptr);
    EXPECT_EQ(current(), nullptr);
    EXPECT_EQ(m_builtInsMade.load(), 1);

    m_builtInAvailable = true;
    EXPECT_EQ(current(), nullptr);
    m_resolver.invalidate();
    EXPECT_TRUE(isBuiltIn(current()));
    EXPECT_EQ(m_builtInsMade.load(), 2);
}

// The model change is not seen until invalidate: the cached client comes back, and the server has
// still had only the first choice's two requests.
TEST_F(EmbeddingProviderResolverTest, AChangedModelSettingCountsFromTheNextInvalidation)
{
    m_server.installModel("nomic-embed-text");
    m_server.installModel("mxbai-embed-large");
    const std::shared_ptr<EmbeddingProviding> first = current();
    ASSERT_NE(asOllama(first), nullptr);

    m_preferences.setString(modelKey, QStringLiteral("mxbai-embed-large"));
    EXPECT_EQ(current(), first);
    EXPECT_EQ(m_server.received().size(), 2u);

    m_resolver.invalidate();
    EXPECT_EQ(m_resolver.resolvedProvider(), nullptr);
    const std::shared_ptr<OllamaEmbeddingClient> second = asOllama(current());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->modelName(), QStringLiteral("mxbai-embed-large"));
    EXPECT_EQ(shownModels(m_server), (std::vector<std::string>{"nomic-embed-text", "mxbai-embed-large"}));
}

// The second choice, whose model list answers at once, finishes first and is stored; the held one
// then finishes with a different client and replaces it, each having sent its own tags and show
// requests.
TEST_F(EmbeddingProviderResolverTest, ConcurrentChoicesEachAskAndTheOneThatEndsLastIsKept)
{
    holdFirstModelList();
    m_server.installModel("nomic-embed-text");
    QCoro::Task<std::shared_ptr<EmbeddingProviding>> held = m_resolver.currentProvider({});
    waitForModelLists(1);

    const std::shared_ptr<EmbeddingProviding> early = current();
    ASSERT_NE(asOllama(early), nullptr);
    EXPECT_EQ(m_resolver.resolvedProvider(), early);

    m_gate.open();
    const std::shared_ptr<EmbeddingProviding> late = awaitInEventLoop(std::move(held));
    ASSERT_NE(asOllama(late), nullptr);
    EXPECT_NE(late, early);
    EXPECT_EQ(m_resolver.resolvedProvider(), late);
    EXPECT_EQ(m_server.received("/api/tags").size(), 2u);
    EXPECT_EQ(m_server.received("/api/show").size(), 2u);
}

// Invalidating while a choice is pending leaves that choice's result unstored: it still returns
// its nomic-embed-text client, but resolvedProvider stays the built-in picked afterwards for the
// uninstalled mxbai-embed-large.
TEST_F(EmbeddingProviderResolverTest, AChoiceBegunBeforeAnInvalidationIsReturnedButNotKept)
{
    holdFirstModelList();
    m_server.installModel("nomic-embed-text");
    QCoro::Task<std::shared_ptr<EmbeddingProviding>> stale = m_resolver.currentProvider({});
    waitForModelLists(1);

    m_resolver.invalidate();
    m_preferences.setString(modelKey, QStringLiteral("mxbai-embed-large"));
    const std::shared_ptr<EmbeddingProviding> refreshed = current();
    EXPECT_TRUE(isBuiltIn(refreshed));

    m_gate.open();
    const std::shared_ptr<OllamaEmbeddingClient> overtaken = asOllama(awaitInEventLoop(std::move(stale)));
    ASSERT_NE(overtaken, nullptr);
    EXPECT_EQ(overtaken->modelName(), QStringLiteral("nomic-embed-text"));
    EXPECT_EQ(m_resolver.resolvedProvider(), refreshed);
}

// A token cancelled before the call throws CancellationError, stores nothing and builds no
// built-in; a later uncancelled call still reaches the installed model.
TEST_F(EmbeddingProviderResolverTest, ACancelledChoiceKeepsNothing)
{
    m_server.installModel("nomic-embed-text");
    CancellationSource cancellation;
    cancellation.cancel();

    EXPECT_THROW(awaitInEventLoop(m_resolver.currentProvider(cancellation.token())), CancellationError);
    EXPECT_EQ(m_resolver.resolvedProvider(), nullptr);
    EXPECT_EQ(m_builtInsMade.load(), 0);
    EXPECT_NE(asOllama(current()), nullptr);
}
