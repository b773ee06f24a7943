/*
 * Tests how the planner model's availability is read from settings and checked against a fake
 * server. current() returns the state kept from the last refresh without sending requests, and it
 * starts as a general Unavailable before any check. refresh asks the server and stores its answer.
 * When checks overlap, the state from the check started last is the one kept, even if an older
 * check finishes later.
 */
#include "AI/FakeOllamaServer.h"
#include "App/AI/LocalAIPrivacy.h"
#include "App/AI/PlannerModelAvailability.h"
#include "Common/TemporaryFolder.h"
#include "Model/AppPreferences.h"
#include "Support/AwaitInEventLoop.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using Reason = LocalModelAvailability::Reason;

const QString plannerModel = QStringLiteral("llama3.2");

class PlannerModelAvailabilityTest : public ::testing::Test {
protected:
    // Points the check at the fake server; the second field is left empty.
    LocalAIConfiguration configuration() const { return {m_server.endpoint(), std::nullopt}; }

    FakeOllamaServer m_server;
    PlannerModelAvailability m_availability{std::make_shared<const OllamaClient>(LocalAIPrivacy::session())};
};

}

// Unlike the embedding model, the planner model has no default: an unset value gives an empty
// name, and a set value is trimmed but keeps its case.
TEST(PlannerModelSettingTest, NoModelIsChosenUntilOneIsSet)
{
    TemporaryFolder folder;
    AppPreferences preferences(folder.filePath(QStringLiteral("settings.json")));
    EXPECT_EQ(PlannerModelAvailability::configuredModelName(preferences), QString());
    preferences.setString(QStringLiteral("veltora.aiPlannerModel"), QStringLiteral(" Llama3.2:3b\n"));
    EXPECT_EQ(PlannerModelAvailability::configuredModelName(preferences), QStringLiteral("Llama3.2:3b"));
}

TEST_F(PlannerModelAvailabilityTest, TheStateIsReadWithoutWaitingAndKeptFromTheLastCheck)
{
    EXPECT_EQ(m_availability.current().unavailableReason, Reason::Unavailable);
    EXPECT_EQ(m_availability.current().sentence(), QStringLiteral("The local model is unavailable right now."));

    awaitInEventLoop(m_availability.refresh(configuration(), plannerModel, {}));
    // The fake starts with no models, so the first check finds the model missing.
    EXPECT_EQ(m_availability.current(), LocalModelAvailability::unavailable(Reason::ModelNotInstalled, plannerModel));

    m_server.installModel("llama3.2");
    const std::size_t requestsBefore = m_server.received().size();
    awaitInEventLoop(m_availability.refresh(configuration(), plannerModel, {}));
    EXPECT_EQ(m_availability.current(), LocalModelAvailability::available(plannerModel));

    const std::size_t requestsAfter = m_server.received().size();
    for (int read = 0; read < 3; ++read)
        EXPECT_TRUE(m_availability.current().isAvailable());
    EXPECT_EQ(m_server.received().size(), requestsAfter);
    // A refresh costs two requests, while reading current() three times costs none.
    EXPECT_EQ(requestsAfter - requestsBefore, 2u);
}

TEST_F(PlannerModelAvailabilityTest, TheNewestCheckWinsOverAnOlderOneThatEndsLater)
{
    m_server.installModel("llama3.2");
    // The promise lets the test release the first check's held reply only after the second check
    // has finished.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    m_server.answer("/api/tags", [this, released](const FakeOllamaServer::Request &) {
        // Only the first check's model list is held back.
        if (m_server.received("/api/tags").size() == 1)
            released.wait();
        return FakeOllamaServer::Reply{200, R"({"models":[{"name":"llama3.2:latest"}]})"};
    });

    QCoro::Task<LocalModelAvailability> older = m_availability.refresh(configuration(), plannerModel, {});
    drainEventLoop([this] { return m_server.received("/api/tags").size() == 1; });
    // The newer check, which has no model name, must complete while the older check is still held
    // at the server.
    const LocalModelAvailability newer = awaitInEventLoop(m_availability.refresh(configuration(), QString(), {}));
    release.set_value();
    const LocalModelAvailability late = awaitInEventLoop(std::move(older));

    EXPECT_EQ(newer.unavailableReason, Reason::NoModelChosen);
    // The older check still returns its own result, but it must not replace the newer state.
    EXPECT_TRUE(late.isAvailable());
    EXPECT_EQ(m_availability.current(), newer);
}
