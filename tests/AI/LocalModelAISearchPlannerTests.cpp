#include "AI/FakeOllamaServer.h"
#include "App/AI/AISearchPlannerError.h"
#include "App/AI/HeuristicAISearchPlanner.h"
#include "App/AI/LocalAIPrivacy.h"
#include "App/AI/LocalModelAISearchPlanner.h"
#include "App/AI/LocalModelSearchResponse.h"
#include "App/AI/OllamaClient.h"
#include "App/AI/OllamaClientError.h"
#include "App/AI/PlannerModelAvailability.h"
#include "App/AI/UserCalendar.h"
#include "Model/QtPrinters.h"
#include "NewYorkCalendar.h"
#include "Support/AwaitInEventLoop.h"

#include <gtest/gtest.h>

#include <unicode/calendar.h>

namespace {

const QString plannerModel = QStringLiteral("llama3.2");

class LocalModelPlannerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_server.installModel("llama3.2");
        check(plannerModel);
    }

    LocalAIConfiguration configuration() const { return {m_server.endpoint(), std::nullopt}; }

    void check(const QString &model) { awaitInEventLoop(m_availability->refresh(configuration(), model, {})); }

    AISearchPlan plan(const QString &request, const QStringList &context = {})
    {
        return awaitInEventLoop(m_planner.makePlan(request, context, fridayMorning, {}));
    }

    // The user message of the last question to the model.
    QString lastPrompt() const
    {
        const std::vector<FakeOllamaServer::Request> chats = m_server.received("/api/chat");
        if (chats.empty())
            return QString();
        return QString::fromStdString(chats.back().json()["messages"][1]["content"].get<std::string>());
    }

    FakeOllamaServer m_server;
    std::shared_ptr<const OllamaClient> m_client = std::make_shared<const OllamaClient>(LocalAIPrivacy::session());
    std::shared_ptr<PlannerModelAvailability> m_availability = std::make_shared<PlannerModelAvailability>(m_client);
    LocalModelAISearchPlanner m_planner {m_client, m_availability, [this] { return configuration(); }};
};

}

TEST_F(LocalModelPlannerTest, AsksTheCheckedModelOneGreedyQuestionAndGroundsItsWording)
{
    m_server.setChatAnswer(R"({"alternatives":["lease renewal","lease extension","renewal terms clause"]})");
    const QString request = QStringLiteral("pdfs from last month about lease renewal terms");
    const QStringList context = {QStringLiteral("Leases/Renewal 2024.pdf — renewal terms and notice"),
                                 QStringLiteral("Smith: \"extension\"")};

    const AISearchPlan plan = this->plan(request, context);

    const AISearchPlan rules = HeuristicAISearchPlanner::plan(request, fridayMorning, *userCalendar());
    EXPECT_EQ(plan.primaryQuery,
              QStringLiteral("((lease AND renewal) OR (lease AND extension) OR (renewal AND terms AND clause))"));
    // The backup keeps of an alternative the words that both the request and the excerpts use.
    EXPECT_EQ(plan.fallbackQueries, QStringList({QStringLiteral("((renewal AND terms))")}));
    EXPECT_EQ(plan.highlightTerms, QStringList({QStringLiteral("lease"), QStringLiteral("renewal"),
                                                QStringLiteral("lease"), QStringLiteral("extension"),
                                                QStringLiteral("renewal"), QStringLiteral("terms"),
                                                QStringLiteral("clause")}));
    EXPECT_EQ(plan.summary, QStringLiteral("Local model • Related wording"));
    EXPECT_EQ(plan.fileTypes, QStringList({QStringLiteral("PDF")}));
    EXPECT_EQ(plan.fileTypes, rules.fileTypes);
    EXPECT_EQ(plan.dateFrom, rules.dateFrom);
    EXPECT_EQ(plan.dateTo, rules.dateTo);
    EXPECT_EQ(plan.fileNameTerms, rules.fileNameTerms);
    EXPECT_EQ(plan.pathTerms, rules.pathTerms);

    const std::vector<FakeOllamaServer::Request> received = m_server.received();
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[2].path, "/api/show");
    EXPECT_EQ(received[3].path, "/api/chat");
    const nlohmann::json chat = received[3].json();
    EXPECT_EQ(chat["model"], "llama3.2");
    EXPECT_EQ(chat["stream"], false);
    EXPECT_EQ(chat["options"], (nlohmann::json {{"temperature", 0}, {"top_k", 1}, {"num_predict", 128}}));
    EXPECT_EQ(chat["format"], LocalModelSearchResponse::schema());
    EXPECT_EQ(chat["format"]["properties"]["alternatives"]["minItems"], 1);
    EXPECT_EQ(chat["format"]["properties"]["alternatives"]["maxItems"], 5);
    EXPECT_EQ(chat["messages"][0]["role"], "system");
    EXPECT_EQ(QString::fromStdString(chat["messages"][0]["content"].get<std::string>()),
              LocalModelAISearchPlanner::instructions());
    EXPECT_EQ(LocalModelAISearchPlanner::instructions().size(), 1106);
    EXPECT_EQ(chat["messages"][1]["role"], "user");
    // The excerpts are data in JSON, written as the design's encoder writes them.
    EXPECT_TRUE(lastPrompt().startsWith(QStringLiteral(
        "Document request: pdfs from last month about lease renewal terms\n"
        "Candidate titles and short excerpts (JSON data): "
        "[\"Leases\\/Renewal 2024.pdf — renewal terms and notice\",\"Smith: \\\"extension\\\"\"]\n")))
        << lastPrompt().toStdString();
    EXPECT_TRUE(lastPrompt().endsWith(QString::fromStdString(LocalModelSearchResponse::schema().dump())));
}

TEST_F(LocalModelPlannerTest, WithoutContextThePromptEndsItsDataWithAnEmptyArray)
{
    plan(QStringLiteral("agreement to hire a lawyer"));
    EXPECT_TRUE(lastPrompt().startsWith(QStringLiteral("Document request: agreement to hire a lawyer\n"
                                                       "Candidate titles and short excerpts (JSON data): []\n")))
        << lastPrompt().toStdString();
}

namespace {

struct TopicCase {
    const char *request;
    const char *topic;
};

void PrintTo(const TopicCase &topicCase, std::ostream *out)
{
    *out << topicCase.request;
}

class TopicRequest : public LocalModelPlannerTest, public ::testing::WithParamInterface<TopicCase> {};

}

// Required single words are the query's business, not the model's: they leave the text the
// model rephrases wherever they stand as whole words, in any letter case.
TEST_P(TopicRequest, LeavesOutTheRequiredSingleWords)
{
    plan(QString::fromUtf8(GetParam().request));
    EXPECT_TRUE(lastPrompt().startsWith(QLatin1String("Document request: ") + QString::fromUtf8(GetParam().topic)
                                        + QLatin1String("\nCandidate titles")))
        << lastPrompt().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Requests, TopicRequest,
    ::testing::Values(TopicCase {"memo about the Escrow deposits versus escrow funds",
                                 "memo about the   deposits versus   funds"},
                      TopicCase {"memo about Escrow deposits escrowed Smith", "memo about   deposits escrowed  "},
                      // An exclusion stays in the text.
                      TopicCase {"memo about Escrow deposits with Smith excluding drafts",
                                 "memo about   deposits with   excluding drafts"},
                      // A phrase stays; a required word inside it does not.
                      TopicCase {"documents about \"roof repair\" invoice costs",
                                 "documents about \"roof repair\" invoice costs"},
                      TopicCase {"documents about \"roof repair\" invoice costs Roof",
                                 "documents about \"  repair\" invoice costs  "},
                      TopicCase {"letter to Müller about müller deposits funds",
                                 "letter to   about   deposits funds"}));

namespace {

struct AnswerCase {
    const char *request;
    const char *answer;
    const char *primaryQuery;
};

void PrintTo(const AnswerCase &answerCase, std::ostream *out)
{
    *out << answerCase.answer;
}

class ModelAnswer : public LocalModelPlannerTest, public ::testing::WithParamInterface<AnswerCase> {};

}

// An alternative that only repeats a required word or phrase, in any letter case, adds
// nothing; an excluded word is no such anchor.
TEST_P(ModelAnswer, KeepsTheAlternativesThatAddWording)
{
    m_server.setChatAnswer(GetParam().answer);
    const AISearchPlan plan = this->plan(QString::fromUtf8(GetParam().request));
    EXPECT_EQ(plan.primaryQuery, QString::fromUtf8(GetParam().primaryQuery));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ModelAnswer,
    ::testing::Values(AnswerCase {"memo about Escrow deposits escrowed Smith",
                                  R"({"alternatives":["escrow","ESCROW","escrow deposit","smith"]})",
                                  "((escrow AND deposit))"},
                      AnswerCase {"documents about \"roof repair\" invoice costs",
                                  R"({"alternatives":["Roof Repair","roofing invoice"]})",
                                  "((roofing AND invoice))"},
                      AnswerCase {"memo about Escrow deposits with Smith excluding drafts",
                                  R"({"alternatives":["drafts","deposit"]})", "((drafts) OR (deposit))"}));

TEST_F(LocalModelPlannerTest, AnAnswerThatIsNotOneToFiveAlternativesFailsTheCall)
{
    const char *answers[] = {
        "lease renewal",
        R"(["lease renewal"])",
        R"({"alternatives":[]})",
        R"({"alternatives":["a","b","c","d","e","f"]})",
        R"({"alternatives":"lease renewal"})",
        R"({"alternatives":["lease renewal",3]})",
        R"({"terms":["lease renewal"]})",
    };
    for (const char *answer : answers) {
        SCOPED_TRACE(answer);
        m_server.setChatAnswer(answer);
        try {
            plan(QStringLiteral("documents about lease renewal terms"));
            ADD_FAILURE() << "The plan did not fail";
        } catch (const OllamaClientError &error) {
            EXPECT_EQ(error.kind(), OllamaClientError::Kind::InvalidResponse);
        }
    }
}

TEST_F(LocalModelPlannerTest, AnswersThatOnlyRepeatRequiredWordsFormNoQuery)
{
    m_server.setChatAnswer(R"({"alternatives":["ESCROW","Smith"]})");
    try {
        plan(QStringLiteral("memo about Escrow deposits escrowed Smith"));
        FAIL() << "The plan did not fail";
    } catch (const AISearchPlannerError &error) {
        EXPECT_EQ(error, AISearchPlannerError::invalidResponse());
    }
}

TEST_F(LocalModelPlannerTest, ARequestTheModelMayNotRephraseGetsTheRulesPlanWithoutAQuestion)
{
    const std::size_t requestsBefore = m_server.received().size();
    for (const QString &request : {QStringLiteral("documents about lease renewal"),
                                   QStringLiteral("lease AND renewal AND terms"),
                                   QStringLiteral("find Smith Jones Brown")}) {
        SCOPED_TRACE(request.toStdString());
        const AISearchPlan plan = this->plan(request, {QStringLiteral("lease.pdf")});
        EXPECT_EQ(plan, HeuristicAISearchPlanner::plan(request, fridayMorning, *userCalendar()));
        EXPECT_EQ(plan.summary, QStringLiteral("Local search"));
    }
    EXPECT_EQ(m_server.received().size(), requestsBefore);
}

TEST_F(LocalModelPlannerTest, AModelThatCannotBeAskedFailsWithItsSentenceBeforeAnyQuestion)
{
    struct Case {
        const char *name;
        std::optional<QString> checkedModel;
        QString sentence;
    };
    const Case cases[] = {
        {"no check yet", std::nullopt, QStringLiteral("The local model is unavailable right now.")},
        {"no model chosen", QString(), QStringLiteral("Choose a local model for AI search in Settings > Search.")},
        {"a model that is not installed", QStringLiteral("mistral"),
         QStringLiteral("The local model for AI search is not installed. Install it with Ollama, then try again.")},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        m_availability = std::make_shared<PlannerModelAvailability>(m_client);
        if (test.checkedModel)
            check(*test.checkedModel);
        LocalModelAISearchPlanner planner(m_client, m_availability, [this] { return configuration(); });

        EXPECT_EQ(planner.availabilityStatus(), AISearchAvailability::unavailable(test.sentence));
        try {
            awaitInEventLoop(
                planner.makePlan(QStringLiteral("documents about lease renewal terms"), fridayMorning, {}));
            ADD_FAILURE() << "The plan did not fail";
        } catch (const AISearchPlannerError &error) {
            EXPECT_EQ(error, AISearchPlannerError::unavailable(test.sentence));
        }
    }
    EXPECT_TRUE(m_server.received("/api/chat").empty());
    EXPECT_TRUE(m_planner.availabilityStatus().isAvailable());
    EXPECT_TRUE(m_planner.usesIndexContext());
}
