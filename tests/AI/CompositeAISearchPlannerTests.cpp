/*
 * Tests how CompositeAISearchPlanner puts a local model planner, talking to a fake Ollama server
 * over loopback, in front of the heuristic rules planner. The fixture builds the chain in order:
 * client, then model availability (refreshed in SetUp), then the model planner, then the composite
 * with a four-second deadline. The composite's sleep comes from ManualWakes and its clock from
 * m_bootTime, so a test passes the deadline by firing the 4.0 wake and passes a rest period by
 * moving m_bootTime forward. Each test compares results with HeuristicAISearchPlanner::plan and
 * counts /api/chat requests to tell whether the model was asked.
 */
#include "AI/FakeOllamaServer.h"
#include "App/AI/CompositeAISearchPlanner.h"
#include "App/AI/DefaultAISearchPlanner.h"
#include "App/AI/HeuristicAISearchPlanner.h"
#include "App/AI/LocalAIPrivacy.h"
#include "App/AI/LocalModelAISearchPlanner.h"
#include "App/AI/OllamaClient.h"
#include "App/AI/PlannerModelAvailability.h"
#include "App/AI/UserCalendar.h"
#include "Model/QtPrinters.h"
#include "NewYorkCalendar.h"
#include "Support/AwaitInEventLoop.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"
#include "Support/CoroutineWaitList.h"
#include "Support/ManualWakes.h"

#include <gtest/gtest.h>

#include <unicode/calendar.h>

#include <future>

namespace {

using namespace std::chrono_literals;

// Must match the model installed on the fake server and named in every chatAnswer, or availability
// would not report a planner model.
const QString plannerModel = QStringLiteral("llama3.2");
// The summary on a plan built from the model's answer; rulesSummary marks a plan the rules planner
// built alone, so tests compare summaries to see which planner answered.
const QString modelSummary = QStringLiteral("Local model • Related wording");
const QString rulesSummary = QStringLiteral("Local search");
// A well-formed model reply with two alternatives; SetUp makes it the server's chat answer.
const std::string goodAnswer = R"({"alternatives":["lease extension","renewal terms"]})";

// Requests the model may rephrase.
const QString leaseRequest = QStringLiteral("documents about lease renewal terms");
// Used as a second request so that a lease plan already cached cannot hide whether the model is
// asked.
const QString heaterRequest = QStringLiteral("landlord refused to fix heater");

// The composite over the local model on a loopback server, with the deadline's wait, the
// back-off's clock and the day in the test's hands.
class CompositePlannerTest : public ::testing::Test {
protected:
    // The model is installed and the answer set before the refresh, so the awaited refresh finds
    // the model and canRefine can be true from a test's first line.
    void SetUp() override
    {
        // Installs the model on the fake server before the refresh runs.
        m_server.installModel("llama3.2");
        m_server.setChatAnswer(goodAnswer);
        awaitInEventLoop(m_availability->refresh(configuration(), plannerModel, {}));
    }

    // Read through the lambda given to m_model on each call, so a test that reassigns m_endpoint
    // sends later model calls to the new server.
    LocalAIConfiguration configuration() const { return {m_endpoint, std::nullopt}; }

    std::shared_ptr<CompositeAISearchPlanner> makePlanner(std::shared_ptr<AISearchPlanning> primary)
    {
        // Only the deadline's sleep and the clock are replaced; the rules planner and the
        // four-second deadline are the same for every planner built here.
        CompositeAISearchPlanner::Environment environment;
        // The deadline elapses only when the test fires the 4.0 wake, never by real time.
        environment.sleep = m_wakes.sleep();
        // The rest period after a failure is measured against this test-controlled time.
        environment.now = [this] { return m_bootTime; };
        return std::make_shared<CompositeAISearchPlanner>(
            std::move(primary), std::make_shared<HeuristicAISearchPlanner>(), 4s, std::move(environment));
    }

    // Runs the event loop until the plan is ready; the empty token means this call is never
    // cancelled.
    AISearchPlan plan(const QString &request, const QStringList &context = {})
    {
        return awaitInEventLoop(m_planner->makePlan(request, context, m_wallTime, {}));
    }

    // The plan expected whenever the model is not used: the rules planner on the same request,
    // wall time and calendar.
    AISearchPlan rulesPlan(const QString &request) const
    {
        return HeuristicAISearchPlanner::plan(request, m_wallTime, *userCalendar());
    }

    // Each model question is one POST to /api/chat, so this count tells how many times the model
    // was asked.
    std::size_t questions() const { return m_server.received("/api/chat").size(); }

    // Used after starting a plan without awaiting it, to be sure the question has reached the
    // server.
    void waitForQuestions(std::size_t count)
    {
        drainEventLoop([&] { return questions() >= count; });
    }

    void waitUntilTheModelIsFree()
    {
        // The composite reports busy until the model's call has ended, which can be after the
        // caller already has its plan.
        drainEventLoop([&] { return !m_planner->isModelBusy(); });
    }

    // A failed model call leaves the model alone for thirty seconds, then asks it again.
    void expectThirtySecondsOfRest(const QString &request)
    {
        // At 29 seconds the rules plan comes back and no question is sent; at 30 seconds the model
        // is asked once more.
        const std::size_t asked = questions();
        m_bootTime += 29s;
        EXPECT_EQ(plan(request), rulesPlan(request));
        EXPECT_EQ(questions(), asked);
        m_bootTime += 1s;
        // Installs a good answer, since the failing reply may still be set, so the first call
        // after the rest succeeds.
        m_server.answer("/api/chat", FakeOllamaServer::chatAnswer("llama3.2", goodAnswer));
        EXPECT_EQ(plan(request).summary, modelSummary);
        EXPECT_EQ(questions(), asked + 1);
    }

    // Members start in declaration order: the server before m_endpoint reads its address, and the
    // client, availability, model and composite each before the next one uses it.
    FakeOllamaServer m_server;
    QUrl m_endpoint = m_server.endpoint();
    ManualWakes m_wakes;
    BootClock::time_point m_bootTime {1h};
    // Noon, so that a day later is always another day, whatever the time zone.
    double m_wallTime = fridayMorning + 6 * 3600.0;
    std::shared_ptr<const OllamaClient> m_client = std::make_shared<const OllamaClient>(LocalAIPrivacy::session());
    std::shared_ptr<PlannerModelAvailability> m_availability = std::make_shared<PlannerModelAvailability>(m_client);
    std::shared_ptr<LocalModelAISearchPlanner> m_model = std::make_shared<LocalModelAISearchPlanner>(
        m_client, m_availability, [this] { return configuration(); });
    std::shared_ptr<CompositeAISearchPlanner> m_planner = makePlanner(m_model);
};

}

TEST_F(CompositePlannerTest, TheQuickPlanIsTheRulesPlanAndNeverAsksTheModel)
{
    EXPECT_EQ(awaitInEventLoop(m_planner->quickPlan(leaseRequest, m_wallTime, {})), rulesPlan(leaseRequest));
    EXPECT_EQ(questions(), 0u);
    EXPECT_TRUE(m_planner->canRefine(leaseRequest, m_wallTime));
    EXPECT_FALSE(m_planner->usesIndexContext());
    EXPECT_TRUE(m_planner->availabilityStatus().isAvailable());

    const AISearchPlan plan = awaitInEventLoop(m_planner->makePlan(leaseRequest, m_wallTime, {}));
    EXPECT_EQ(plan.summary, modelSummary);
    EXPECT_EQ(questions(), 1u);
}

TEST_F(CompositePlannerTest, AModelPlanIsKeptForTheDayEvenWhileTheModelRests)
{
    // The first plan asks the model; the same request and context then come from the cache with no
    // new question.
    const AISearchPlan first = plan(leaseRequest, {QStringLiteral("lease.pdf")});
    EXPECT_EQ(first.summary, modelSummary);
    EXPECT_EQ(plan(leaseRequest, {QStringLiteral("lease.pdf")}), first);
    EXPECT_EQ(questions(), 1u);

    // Other context, other plan.
    plan(leaseRequest, {QStringLiteral("renewal.pdf")});
    EXPECT_EQ(questions(), 2u);

    // A broken answer for a new request is a failure: the rules plan comes back and the model
    // rests.
    m_server.answer("/api/chat", FakeOllamaServer::chatAnswer("llama3.2", "no JSON at all"));
    EXPECT_EQ(plan(heaterRequest), rulesPlan(heaterRequest));
    EXPECT_EQ(questions(), 3u);
    // During the rest the cached model plan is still served, and no question is sent.
    EXPECT_EQ(plan(leaseRequest, {QStringLiteral("lease.pdf")}), first);
    EXPECT_EQ(questions(), 3u);

    // Past both the thirty seconds and the day, the cached plan has expired, so the fourth
    // question is sent.
    m_bootTime += 31s;
    m_wallTime += 24 * 3600.0;
    m_server.answer("/api/chat", FakeOllamaServer::chatAnswer("llama3.2", goodAnswer));
    EXPECT_EQ(plan(leaseRequest, {QStringLiteral("lease.pdf")}).summary, modelSummary);
    EXPECT_EQ(questions(), 4u);
}

TEST_F(CompositePlannerTest, ACachedPlanReadsItsRollingDateWindowFromTheCurrentTime)
{
    // A rolling window ("last 7 days") ends at the current time.
    const QString request = QStringLiteral("documents about lease renewal terms from the last 7 days");
    const AISearchPlan first = plan(request);
    ASSERT_EQ(first.summary, modelSummary);
    EXPECT_EQ(first.dateTo, m_wallTime);

    // Three hours later the cached plan keeps the model's query but takes dateFrom from the rules
    // plan at the new time and dateTo from the new time, with no new question.
    m_wallTime += 3 * 3600.0;
    const AISearchPlan later = plan(request);
    EXPECT_EQ(questions(), 1u);
    EXPECT_EQ(later.summary, modelSummary);
    EXPECT_EQ(later.primaryQuery, first.primaryQuery);
    EXPECT_EQ(later.dateFrom, rulesPlan(request).dateFrom);
    EXPECT_EQ(later.dateTo, m_wallTime);
}

TEST_F(CompositePlannerTest, TheCacheKeepsThirtyTwoPlansFirstInFirstOut)
{
    // 26 plus 7 distinct requests give 33, one more than the cache holds.
    QStringList requests;
    for (char letter = 'a'; letter <= 'z'; ++letter)
        requests.append(leaseRequest + QLatin1String(" topic") + QLatin1Char(letter));
    for (char letter = 'a'; letter <= 'g'; ++letter)
        requests.append(leaseRequest + QLatin1String(" subject") + QLatin1Char(letter));
    ASSERT_EQ(requests.size(), 33);
    for (const QString &request : std::as_const(requests))
        EXPECT_EQ(plan(request).summary, modelSummary);
    EXPECT_EQ(questions(), 33u);

    // The second plan is still kept, the first is gone.
    plan(requests[1]);
    EXPECT_EQ(questions(), 33u);
    plan(requests[0]);
    EXPECT_EQ(questions(), 34u);
    // Reading the second plan did not keep it: it came in before the others.
    plan(requests[1]);
    EXPECT_EQ(questions(), 35u);
    plan(requests[32]);
    EXPECT_EQ(questions(), 35u);
}

TEST_F(CompositePlannerTest, TheModelAndTheCacheSeeOnlyTheTrimmedContext)
{
    // 300 letters each followed by a combining acute, so 600 UTF-16 units.
    const QString accented = QString(300, QLatin1Char('e')).replace(QLatin1String("e"), QStringLiteral("e\u0301"));
    QStringList context = {accented, QString(300, QLatin1Char('x'))};
    for (int snippet = 2; snippet < 10; ++snippet)
        context.append(QStringLiteral("snippet %1").arg(snippet));

    plan(leaseRequest, context);

    // The second message of the chat body is the one that carries the context as a JSON array.
    const nlohmann::json chat = m_server.received("/api/chat").back().json();
    const QString prompt = QString::fromStdString(chat["messages"][1]["content"].get<std::string>());
    // The expected trim keeps 240 characters of each snippet, without splitting a letter from its
    // mark (480 units, 240 letters with marks), and keeps only the first eight snippets.
    QStringList expected = {accented.left(480), QString(240, QLatin1Char('x'))};
    for (int snippet = 2; snippet < 8; ++snippet)
        expected.append(QStringLiteral("snippet %1").arg(snippet));
    EXPECT_TRUE(prompt.contains(QLatin1String("(JSON data): [\"") + expected.join(QLatin1String("\",\""))
                                + QLatin1String("\"]\n")))
        << prompt.toStdString();

    // Planning again with the already trimmed context is served from the cache, so the cache key
    // holds the trimmed context, not the raw one.
    plan(leaseRequest, expected);
    EXPECT_EQ(questions(), 1u);
}

namespace {

struct FailureCase {
    const char *name;
    FakeOllamaServer::Reply reply;
};

void PrintTo(const FailureCase &failureCase, std::ostream *out)
{
    *out << failureCase.name;
}

// Each failure case runs on a fresh CompositePlannerTest fixture.
class ModelFailure : public CompositePlannerTest, public ::testing::WithParamInterface<FailureCase> {};

}

TEST_P(ModelFailure, GetsTheRulesPlanAndThirtySecondsOfRest)
{
    // Sets the failing reply for the first question only in effect: expectThirtySecondsOfRest
    // installs a good answer before asking again.
    m_server.answer("/api/chat", GetParam().reply);

    EXPECT_EQ(plan(leaseRequest), rulesPlan(leaseRequest));
    EXPECT_EQ(questions(), 1u);
    expectThirtySecondsOfRest(heaterRequest);
}

// The name generator returns the index, since the readable names contain spaces, which gtest does
// not allow in test names.
INSTANTIATE_TEST_SUITE_P(
    Failures, ModelFailure,
    ::testing::Values(
        FailureCase {"malformed JSON", FakeOllamaServer::chatAnswer("llama3.2", R"({"alternatives":["lease)")},
        FailureCase {"too many alternatives",
                     FakeOllamaServer::chatAnswer("llama3.2", R"({"alternatives":["a","b","c","d","e","f"]})")},
        FailureCase {"alternatives that form no query",
                     FakeOllamaServer::chatAnswer("llama3.2", R"({"alternatives":["and","the"]})")},
        FailureCase {"a server error", FakeOllamaServer::Reply {500, R"({"error":"out of memory"})"}},
        FailureCase {"a connection closed midway", FakeOllamaServer::Reply {200, std::string(400, ' '), {}, {}, true}},
        FailureCase {"a redirect", FakeOllamaServer::Reply {307, "", {{"Location", "http://example.com/api/chat"}}}}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::to_string(info.index); });

TEST_F(CompositePlannerTest, AServerThatWentAwayGetsTheRulesPlanAndThirtySecondsOfRest)
{
    // A stopped server's endpoint refuses connections, so the model call fails to connect.
    FakeOllamaServer gone;
    gone.stop();
    m_endpoint = gone.endpoint();
    EXPECT_EQ(plan(leaseRequest), rulesPlan(leaseRequest));

    // The good server is restored before the rest is checked, so the question after thirty seconds
    // can succeed.
    m_endpoint = m_server.endpoint();
    expectThirtySecondsOfRest(heaterRequest);
}

// The model's answer comes after its four seconds: the caller has the rules' plan by then,
// and the model rests for thirty seconds.
TEST_F(CompositePlannerTest, AModelPastItsDeadlineGetsTheRulesPlan)
{
    // A ten-minute delay means only the four-second deadline can end the wait.
    m_server.answer("/api/chat", FakeOllamaServer::Reply {200, "{}", {}, 10min});
    auto planning = m_planner->makePlan(leaseRequest, {}, m_wallTime, {});
    waitForQuestions(1);
    EXPECT_TRUE(m_planner->isModelBusy());
    // The composite asked for exactly one sleep, of four seconds, while the model is still
    // working.
    EXPECT_EQ(m_wakes.requested(), QList<double>({4.0}));

    ASSERT_TRUE(m_wakes.fire(4.0));
    EXPECT_EQ(awaitInEventLoop(std::move(planning)), rulesPlan(leaseRequest));
    // Asked to stop, the model call ends.
    waitUntilTheModelIsFree();
    expectThirtySecondsOfRest(heaterRequest);
}

TEST_F(CompositePlannerTest, OnlyOneModelCallRunsAtATime)
{
    // The server handler blocks on this future, holding the first question open until the test
    // releases it.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    m_server.answer("/api/chat", [released](const FakeOllamaServer::Request &) {
        released.wait();
        return FakeOllamaServer::chatAnswer("llama3.2", goodAnswer);
    });

    auto first = m_planner->makePlan(leaseRequest, {}, m_wallTime, {});
    waitForQuestions(1);
    // While the first question waits, every other request gets the rules' plan at once.
    EXPECT_EQ(plan(heaterRequest), rulesPlan(heaterRequest));
    // Even new context that is not cached gets the rules plan while the one model call is running.
    EXPECT_EQ(plan(leaseRequest, {QStringLiteral("lease.pdf")}), rulesPlan(leaseRequest));
    // Being busy does not make a request ineligible, so canRefine stays true.
    EXPECT_TRUE(m_planner->canRefine(heaterRequest, m_wallTime));
    EXPECT_TRUE(m_planner->isModelBusy());
    EXPECT_EQ(questions(), 1u);

    release.set_value();
    EXPECT_EQ(awaitInEventLoop(std::move(first)).summary, modelSummary);
    waitUntilTheModelIsFree();
    // Busy is no failure: no rest follows.
    EXPECT_EQ(plan(heaterRequest).summary, modelSummary);
    EXPECT_EQ(questions(), 2u);
}

TEST_F(CompositePlannerTest, CancellingTheSearchCancelsTheModelCallWithoutRest)
{
    // The delayed reply keeps the question open until the cancel arrives.
    m_server.answer("/api/chat", FakeOllamaServer::Reply {200, "{}", {}, 10min});
    CancellationSource search;
    auto planning = m_planner->makePlan(leaseRequest, {}, m_wallTime, search.token());
    waitForQuestions(1);

    search.cancel();
    EXPECT_THROW(awaitInEventLoop(std::move(planning)), CancellationError);
    waitUntilTheModelIsFree();

    // Nothing was kept and no rest began: the same request asks the model again.
    m_server.answer("/api/chat", FakeOllamaServer::chatAnswer("llama3.2", goodAnswer));
    EXPECT_EQ(plan(leaseRequest).summary, modelSummary);
    EXPECT_EQ(questions(), 2u);

    // A token cancelled before the call makes makePlan throw as well.
    CancellationSource cancelled;
    cancelled.cancel();
    EXPECT_THROW(awaitInEventLoop(m_planner->makePlan(leaseRequest, {}, m_wallTime, cancelled.token())),
                 CancellationError);
}

namespace {

// A model that does not listen when asked to stop: it ends only when the test lets it.
class StubbornModel final : public AISearchPlanning {
public:
    // A planner that ignores its token, counts its calls, and returns only when the test calls
    // finish().
    AISearchAvailability availabilityStatus() const override { return AISearchAvailability::available(); }
    bool usesIndexContext() const override { return true; }
    QCoro::Task<AISearchPlan> makePlan(QString request, double now, CancellationToken token) override
    {
        // The overload without context forwards with an empty context, so both paths count as one
        // call each.
        return makePlan(std::move(request), {}, now, std::move(token));
    }
    QCoro::Task<AISearchPlan> makePlan(QString, QStringList, double, CancellationToken) override
    {
        ++calls;
        // Suspends until finish() completes the wait list; the token is never checked, so
        // cancelling cannot end it.
        co_await *m_finish;
        AISearchPlan plan;
        plan.summary = QStringLiteral("Stubborn");
        co_return plan;
    }

    void finish() { m_finish->complete(); }

    int calls = 0;

private:
    std::shared_ptr<CoroutineWaitList> m_finish = std::make_shared<CoroutineWaitList>();
};

}

TEST_F(CompositePlannerTest, TheModelStaysBusyUntilItsCallHasReallyEnded)
{
    auto stubborn = std::make_shared<StubbornModel>();
    m_planner = makePlanner(stubborn);

    auto planning = m_planner->makePlan(leaseRequest, {}, m_wallTime, {});
    // The deadline passes while the stubborn call is still suspended.
    ASSERT_TRUE(m_wakes.fire(4.0));
    EXPECT_EQ(awaitInEventLoop(std::move(planning)), rulesPlan(leaseRequest));
    EXPECT_EQ(stubborn->calls, 1);

    // The rest is over, but the model still works on the first request.
    m_bootTime += 1min;
    EXPECT_EQ(plan(heaterRequest), rulesPlan(heaterRequest));
    EXPECT_TRUE(m_planner->isModelBusy());
    EXPECT_EQ(stubborn->calls, 1);

    stubborn->finish();
    waitUntilTheModelIsFree();
    // Once the call has really ended, the next request reaches the model, and calls becomes 2.
    EXPECT_EQ(plan(heaterRequest).summary, QStringLiteral("Stubborn"));
    EXPECT_EQ(stubborn->calls, 2);
}

namespace {

struct EligibilityCase {
    const char *name;
    QString request;
    bool asked;
};

void PrintTo(const EligibilityCase &eligibilityCase, std::ostream *out)
{
    *out << eligibilityCase.name;
}

class Eligibility : public CompositePlannerTest, public ::testing::WithParamInterface<EligibilityCase> {};

}

// A request that the model may not see gets the rules' plan without a question, and
// without making the model busy or rest: the next request still asks it.
TEST_P(Eligibility, DecidesWhetherTheModelIsAsked)
{
    // The final check, on heaterRequest, shows that an ineligible request neither made the model
    // busy nor started a rest.
    const QString request = GetParam().request;
    EXPECT_EQ(m_planner->canRefine(request, m_wallTime), GetParam().asked);
    const AISearchPlan plan = this->plan(request);
    EXPECT_EQ(plan.summary, GetParam().asked ? modelSummary : rulesSummary);
    EXPECT_EQ(questions(), GetParam().asked ? 1u : 0u);

    EXPECT_EQ(this->plan(heaterRequest).summary, modelSummary);
}

// Requests are limited to 1024 UTF-8 bytes. The 35-character lease request, a space and 495 copies
// of é (two bytes each) give 531 characters but 1026 bytes. Boolean queries, requests with too few
// terms and requests with only required words are also expected not to be refined.
INSTANTIATE_TEST_SUITE_P(
    Requests, Eligibility,
    ::testing::Values(EligibilityCase {"1024 bytes", leaseRequest.leftJustified(1024, QLatin1Char(' ')), true},
                      EligibilityCase {"1025 bytes", leaseRequest.leftJustified(1025, QLatin1Char(' ')), false},
                      // Bytes count, not characters.
                      EligibilityCase {"1026 bytes in 531 characters",
                                       leaseRequest + QLatin1Char(' ')
                                           + QString((1024 - leaseRequest.size() - 1) / 2 + 1, QChar(0xE9)),
                                       false},
                      EligibilityCase {"a Boolean query", QStringLiteral("lease AND renewal AND terms"), false},
                      EligibilityCase {"two terms", QStringLiteral("documents about lease renewal"), false},
                      EligibilityCase {"only required words", QStringLiteral("find Smith Jones Brown"), false}),
    [](const ::testing::TestParamInfo<EligibilityCase> &info) { return std::to_string(info.index); });

TEST_F(CompositePlannerTest, WithoutAnAvailableModelThePlannerIsStillAvailableButNeverRefines)
{
    // Refreshing with no model name leaves no planner model; the composite stays available through
    // the rules planner but never asks.
    awaitInEventLoop(m_availability->refresh(configuration(), QString(), {}));
    EXPECT_TRUE(m_planner->availabilityStatus().isAvailable());
    EXPECT_FALSE(m_planner->canRefine(leaseRequest, m_wallTime));
    EXPECT_EQ(plan(leaseRequest), rulesPlan(leaseRequest));
    EXPECT_EQ(questions(), 0u);
    EXPECT_FALSE(m_planner->isModelBusy());
}

TEST_F(CompositePlannerTest, TheDefaultChainAsksTheCheckedModelUnderFourSeconds)
{
    // The default chain uses the same client and availability, so it follows the refresh below.
    const auto chain = DefaultAISearchPlanner::make(m_client, m_availability);
    EXPECT_EQ(DefaultAISearchPlanner::primaryTimeout, 4s);
    EXPECT_TRUE(chain->availabilityStatus().isAvailable());
    EXPECT_FALSE(chain->usesIndexContext());
    EXPECT_TRUE(chain->canRefine(leaseRequest, m_wallTime));

    // After the refresh finds no model, the default chain stops refining and returns the rules
    // summary.
    awaitInEventLoop(m_availability->refresh(configuration(), QString(), {}));
    EXPECT_FALSE(chain->canRefine(leaseRequest, m_wallTime));
    EXPECT_EQ(awaitInEventLoop(chain->makePlan(leaseRequest, m_wallTime, {})).summary, rulesSummary);
}
