/*
 * Pins what the rule-based planner makes of fixed requests at fridayMorning with the New York
 * calendar: the plan's fields and the candidate and rescue queries AISearchQueryBuilder derives
 * from it. Other tests check that the asynchronous makePlan gives the same plan with or without
 * index context, that AISearchPlan compares field by field, that planner errors and availability
 * carry and compare their sentences, and which intents AISearchRelatedWording treats as eligible.
 */
#include "App/AI/HeuristicAISearchPlanner.h"

#include "App/AI/AISearchIntent.h"
#include "App/AI/AISearchPlannerError.h"
#include "App/AI/AISearchQueryBuilder.h"
#include "App/AI/AISearchRelatedWording.h"
#include "App/AI/UserCalendar.h"
#include "Model/QtPrinters.h"
#include "NewYorkCalendar.h"
#include "Support/AwaitInEventLoop.h"

#include <gtest/gtest.h>

#include <unicode/calendar.h>

#include <optional>

namespace {

constexpr double february1 = 1706763600; // 2024-02-01 00:00 -05:00
constexpr double march1 = 1709269200;    // 2024-03-01 00:00 -05:00

// What the rules alone make of a request at Friday morning in New York: the plan, and
// the queries its execution tries, the candidates first and then the rescue query.
struct PlanCase {
    // Fields a row leaves out default to empty or absent, so a row naming only fileTypes and dates
    // expects no queries at all.
    const char *request;
    QString primaryQuery {};
    QStringList candidateQueries {};
    QStringList rescueQueries {};
    QStringList fileTypes {};
    std::optional<double> dateFrom {};
    std::optional<double> dateTo {};
};

// GoogleTest calls this to print a row in failure output, showing just its request text.
void PrintTo(const PlanCase &planCase, std::ostream *out)
{
    *out << planCase.request;
}

class RulesAlone : public ::testing::TestWithParam<PlanCase> {};

TEST_P(RulesAlone, AnswerTheDesignedRequests)
{
    const PlanCase &expected = GetParam();
    const QString request = QString::fromUtf8(expected.request);
    // The static plan takes the time and calendar explicitly, so "last month" resolves against
    // fridayMorning in New York; the rows expecting february1 to march1 depend on that moment
    // falling in March 2024.
    const AISearchPlan plan = HeuristicAISearchPlanner::plan(request, fridayMorning, *newYorkCalendar());

    EXPECT_EQ(plan.primaryQuery, expected.primaryQuery);
    EXPECT_EQ(AISearchQueryBuilder::candidateQueries(plan, request), expected.candidateQueries);
    EXPECT_EQ(AISearchQueryBuilder::rescueQueries(plan, request), expected.rescueQueries);
    // Every rule-only plan carries this same summary and no fallback queries, whatever the
    // request.
    EXPECT_EQ(plan.summary, QStringLiteral("Local search"));
    EXPECT_EQ(plan.fileTypes, expected.fileTypes);
    EXPECT_EQ(plan.dateFrom, expected.dateFrom);
    EXPECT_EQ(plan.dateTo, expected.dateTo);
    EXPECT_TRUE(plan.fallbackQueries.isEmpty());
}

// Across the rows: "and" between names becomes AND, a rule number is quoted and also tried
// hyphenated in the rescue query, rescue queries widen some words with alternatives (letter with
// correspondence, retainer with engagement), and a request with only types or dates yields no
// query while still narrowing by them.
INSTANTIATE_TEST_SUITE_P(
    Requests, RulesAlone,
    ::testing::Values(
        PlanCase {.request = "show me pdfs from last month about settlement",
                  .primaryQuery = QStringLiteral("settlement"),
                  .candidateQueries = {QStringLiteral("settlement")},
                  .rescueQueries = {QStringLiteral("settlement")},
                  .fileTypes = {QStringLiteral("PDF")},
                  .dateFrom = february1,
                  .dateTo = march1},
        PlanCase {.request = "documents about smith and jones",
                  .primaryQuery = QStringLiteral("smith AND jones"),
                  .candidateQueries = {QStringLiteral("smith AND jones")},
                  .rescueQueries = {QStringLiteral("smith AND jones")}},
        PlanCase {.request = "engagement letter for Smith",
                  .primaryQuery = QStringLiteral("engagement AND letter AND Smith"),
                  .candidateQueries = {QStringLiteral("engagement AND letter AND Smith")},
                  .rescueQueries = {QStringLiteral("engagement AND (letter OR correspondence) AND Smith")}},
        PlanCase {.request = "motion rule 3212(a)",
                  .primaryQuery = QStringLiteral("\"rule 3212(a)\" AND motion"),
                  .candidateQueries = {QStringLiteral("\"rule 3212(a)\" AND motion")},
                  .rescueQueries = {QStringLiteral(
                      "(\"rule 3212(a)\" OR \"rule-3212(a)\") AND (motion OR application OR request)")}},
        // Excluded types narrow the search, not the plan's wanted types.
        PlanCase {.request = "contracts excluding pdfs",
                  .primaryQuery = QStringLiteral("contracts"),
                  .candidateQueries = {QStringLiteral("contracts")},
                  .rescueQueries = {QStringLiteral("contracts")}},
        PlanCase {.request = "emails from jane about the retainer",
                  .primaryQuery = QStringLiteral("retainer"),
                  .candidateQueries = {QStringLiteral("retainer")},
                  .rescueQueries = {QStringLiteral("(retainer OR engagement OR \"engagement letter\")")}},
        // Without content, the required clauses are the query.
        PlanCase {.request = "pdfs without drafts",
                  .primaryQuery = QStringLiteral("(NOT \"drafts\")"),
                  .candidateQueries = {QStringLiteral("(NOT \"drafts\")")},
                  .fileTypes = {QStringLiteral("PDF")}},
        PlanCase {.request = "pdfs from last month",
                  .fileTypes = {QStringLiteral("PDF")},
                  .dateFrom = february1,
                  .dateTo = march1},
        PlanCase {.request = "show me the files"}));

// The plan is checked through the builder, and the intent is built separately to show that no
// filter or mail narrowing was found either.
TEST(HeuristicAISearchPlanner, LeavesNothingToSearchForARequestTheRulesMakeNothingOf)
{
    const QString request = QStringLiteral("show me the files");
    const AISearchPlan plan = HeuristicAISearchPlanner::plan(request, fridayMorning, *newYorkCalendar());
    const AISearchIntent intent(request, fridayMorning, *newYorkCalendar());

    // Neither a query nor any narrowing: plan execution answers with noSearchTerms.
    EXPECT_TRUE(AISearchQueryBuilder::candidateQueries(plan, request).isEmpty());
    EXPECT_TRUE(AISearchQueryBuilder::rescueQueries(plan, request).isEmpty());
    EXPECT_TRUE(intent.filters.isEmpty());
    EXPECT_FALSE(intent.mailOnly);
    EXPECT_TRUE(intent.mailFilters.isEmpty());
    // Pins the exact user-facing sentence, so any change of wording must be matched here.
    EXPECT_EQ(AISearchPlannerError::noSearchTerms().message(),
              QStringLiteral("AI search could not identify strong search terms. Try naming a person, phrase, rule "
                             "number, or document topic."));
}

TEST(HeuristicAISearchPlanner, PlansTheSameWithOrWithoutContextAtAFixedTime)
{
    HeuristicAISearchPlanner planner;
    const QString request = QStringLiteral("pdfs from last month in the folder \"Smith Matter\" named \"lease\"");

    // awaitInEventLoop runs the asynchronous makePlan to completion; the context line changes
    // nothing because usesIndexContext is false.
    const AISearchPlan plain = awaitInEventLoop(planner.makePlan(request, fridayMorning, CancellationToken()));
    const AISearchPlan withContext = awaitInEventLoop(
        planner.makePlan(request, {QStringLiteral("lease.pdf — Smith Matter")}, fridayMorning, CancellationToken()));
    const AISearchPlan again = awaitInEventLoop(planner.makePlan(request, fridayMorning, CancellationToken()));

    EXPECT_EQ(plain, withContext);
    EXPECT_EQ(plain, again);
    // The instance planner must agree with the static plan under the user's calendar; with a fixed
    // time the result repeats exactly.
    EXPECT_EQ(plain, HeuristicAISearchPlanner::plan(request, fridayMorning, *userCalendar()));
    EXPECT_TRUE(plain.dateFrom && plain.dateTo);
    // A quoted name after "in the folder" becomes a path term and one after "named" a file-name
    // term, rather than query words.
    EXPECT_EQ(plain.pathTerms, QStringList({QStringLiteral("Smith Matter")}));
    EXPECT_EQ(plain.fileNameTerms, QStringList({QStringLiteral("lease")}));
    EXPECT_EQ(plain.summary, QStringLiteral("Local search"));
    EXPECT_TRUE(plain.fallbackQueries.isEmpty());
    EXPECT_TRUE(planner.availabilityStatus().isAvailable());
    EXPECT_FALSE(planner.usesIndexContext());
}

TEST(AISearchPlan, EqualsFieldByFieldWithAbsentDatesEqual)
{
    // A copy compares equal; one present dateTo against an absent one differs, equal present
    // values match again, and a differing fallback list alone is enough to make plans unequal.
    AISearchPlan plan;
    plan.primaryQuery = QStringLiteral("lease");
    plan.fileTypes = {QStringLiteral("PDF")};
    AISearchPlan same = plan;
    EXPECT_EQ(plan, same);

    same.dateTo = march1;
    EXPECT_NE(plan, same);
    plan.dateTo = march1;
    EXPECT_EQ(plan, same);

    same.fallbackQueries = {QStringLiteral("leases")};
    EXPECT_NE(plan, same);
}

// Errors compare by kind and message together, so two unavailable errors differ when their
// sentences do.
TEST(AISearchPlannerError, DescribesItselfWithItsSentence)
{
    const QString message = QStringLiteral("The local model is unavailable right now.");
    EXPECT_EQ(AISearchPlannerError::unavailable(message).message(), message);
    EXPECT_EQ(AISearchPlannerError::unavailable(message), AISearchPlannerError::unavailable(message));
    const QString otherMessage = QStringLiteral("Choose a local model for AI search in Settings > Search.");
    EXPECT_NE(AISearchPlannerError::unavailable(message), AISearchPlannerError::unavailable(otherMessage));
    EXPECT_NE(AISearchPlannerError::invalidResponse(), AISearchPlannerError::noSearchTerms());
    EXPECT_EQ(AISearchPlannerError::invalidResponse().message(),
              QStringLiteral("AI search could not produce a usable local query. Try a more specific request or switch "
                             "to Boolean mode."));
    EXPECT_EQ(AISearchPlannerError::timedOut().message(),
              QStringLiteral("The local model took too long to plan the search."));
    EXPECT_EQ(AISearchPlannerError::timedOut().kind(), AISearchPlannerError::Kind::timedOut);
}

TEST(AISearchAvailability, CarriesTheSentenceOfAnUnavailablePlanner)
{
    // An available status has no message; an unavailable one keeps its sentence exactly and is
    // unequal to available.
    EXPECT_TRUE(AISearchAvailability::available().isAvailable());
    EXPECT_EQ(AISearchAvailability::available().unavailableMessage(), std::nullopt);
    const AISearchAvailability unavailable = AISearchAvailability::unavailable(QStringLiteral("No server."));
    EXPECT_FALSE(unavailable.isAvailable());
    EXPECT_EQ(unavailable.unavailableMessage(), QStringLiteral("No server."));
    EXPECT_NE(unavailable, AISearchAvailability::available());
}

// One request and whether its intent should be eligible for related-wording rephrasing.
struct WordingCase {
    const char *request;
    bool eligible;
};

void PrintTo(const WordingCase &wordingCase, std::ostream *out)
{
    *out << wordingCase.request;
}

class RelatedWording : public ::testing::TestWithParam<WordingCase> {};

TEST_P(RelatedWording, NeedsASentenceOfThreeTermsWithOneLeftToRephrase)
{
    // Eligibility is judged on the parsed intent, not on the raw text.
    const AISearchIntent intent(QString::fromUtf8(GetParam().request), fridayMorning, *newYorkCalendar());
    EXPECT_EQ(AISearchRelatedWording::isEligible(intent), GetParam().eligible);
}

// Across the rows: three names that are all already required are not enough, and a fourth topic
// word makes the request eligible; two topic words fall short where three suffice; without a
// request word such as "find" or "documents about" the same four terms fail; joining names with
// "and" makes them all required, leaving none to rephrase.
INSTANTIATE_TEST_SUITE_P(
    Requests, RelatedWording,
    ::testing::Values(
        // Every term is already a required quoted clause.
        WordingCase {"find Smith Jones Brown", false},
        WordingCase {"find Smith Jones Brown lease", true},
        WordingCase {"documents about lease renewal terms", true},
        WordingCase {"documents about lease renewal", false},
        // No request or topic word: not a sentence.
        WordingCase {"Smith Jones Brown lease", false},
        WordingCase {"documents about smith and jones and brown", false}));

}
