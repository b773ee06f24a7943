/*
 * Checks that SearchQueryPlan::make turns a query into the parsed tree, the compiled set query,
 * the highlight terms and an optional ranking expression, and that it throws the parser's error on
 * bad input. A table fixes which words feed highlighting and ranking. Negated words drop out
 * unless negated twice, and noise words drop out except inside NEAR. A threaded test builds the
 * same plans concurrently and requires identical results.
 */
#include "Query/SearchQueryCompiler.h"
#include "Query/SearchQueryParseError.h"
#include "Query/SearchQueryParser.h"
#include "Query/SearchQueryPlan.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// highlightTerms and rankingExpression are the expected plan fields; nullopt means the plan has no
// ranking expression at all.
struct PlanCase {
    const char *query;
    QStringList highlightTerms;
    std::optional<QString> rankingExpression;
};

void PrintTo(const PlanCase &planCase, std::ostream *out)
{
    *out << planCase.query;
}

class PlanTable : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanTable, DrawsHighlightTermsAndRankingFromThePositiveWords)
{
    const SearchQueryPlan plan = SearchQueryPlan::make(QString::fromUtf8(GetParam().query));
    EXPECT_EQ(plan.highlightTerms, GetParam().highlightTerms);
    EXPECT_EQ(plan.rankingExpression, GetParam().rankingExpression);
}

// Ranking terms are double-quoted with inner quotes doubled and joined with OR, and duplicates are
// kept. A bare word gets " *" unless it is digits only or holds an apostrophe, a NEAR member gets
// a star joined to its quote, and a phrase gets none. An empty curly-quoted phrase still gives one
// empty highlight term.
INSTANTIATE_TEST_SUITE_P(
    Queries, PlanTable,
    ::testing::Values(
        PlanCase{"contract NOT \u201Cfinal notice\u201D", {QStringLiteral("contract")}, QStringLiteral("\"contract\" *")},
        PlanCase{"the contract", {QStringLiteral("contract")}, QStringLiteral("\"contract\" *")},
        PlanCase{"Contract**", {QStringLiteral("Contract")}, QStringLiteral("\"Contract\" *")},
        PlanCase{"2023", {QStringLiteral("2023")}, QStringLiteral("\"2023\"")},
        PlanCase{"o'brien*", {QStringLiteral("o'brien")}, QStringLiteral("\"o'brien\"")},
        PlanCase{"NOT contract", {}, std::nullopt},
        PlanCase{"NOT NOT contract", {QStringLiteral("contract")}, QStringLiteral("\"contract\" *")},
        PlanCase{"contract OR agreement", {QStringLiteral("contract"), QStringLiteral("agreement")},
                 QStringLiteral("\"contract\" * OR \"agreement\" *")},
        PlanCase{"contract contract", {QStringLiteral("contract"), QStringLiteral("contract")},
                 QStringLiteral("\"contract\" * OR \"contract\" *")},
        // "a" is a noise word: it is not highlighted, but the proximity keeps it.
        PlanCase{"a NEAR/5 b", {QStringLiteral("b")}, QStringLiteral("NEAR(\"a\"* \"b\"*, 5)")},
        PlanCase{"lease NEAR/5 \"rent roll\"", {QStringLiteral("lease"), QStringLiteral("rent roll")},
                 QStringLiteral("NEAR(\"lease\"* \"rent roll\", 5)")},
        PlanCase{"the NEAR/3 contract", {QStringLiteral("contract")}, QStringLiteral("NEAR(\"the\"* \"contract\"*, 3)")},
        PlanCase{"NOT (a NEAR b)", {}, std::nullopt},
        PlanCase{"\"final  notice\" a\"b", {QStringLiteral("final  notice"), QStringLiteral("a\"b")},
                 QStringLiteral("\"final  notice\" OR \"a\"\"b\"")},
        PlanCase{"*", {}, std::nullopt},
        PlanCase{"the OR a", {}, std::nullopt},
        PlanCase{"\u201C\u201D", {QString()}, QStringLiteral("\"\"")},
        PlanCase{"x NOT (y OR NOT z)", {QStringLiteral("x"), QStringLiteral("z")},
                 QStringLiteral("\"x\" * OR \"z\" *")}));

TEST(SearchQueryPlan, CompilesAgainstTheDocumentsAndKeepsTheTree)
{
    const QString query = QStringLiteral("\"final  notice\" NEAR/3 invoice");
    const SearchQueryPlan plan = SearchQueryPlan::make(query);
    const QueryNode root = SearchQueryParser().parse(query);
    // make keeps the same tree and compiler output that parsing and compiling the query separately
    // produce.
    EXPECT_EQ(plan.root, root);
    EXPECT_EQ(plan.setQuery, SearchQueryCompiler().compile(root));
    // The set query binds the phrase normalised; highlight and ranking keep it as typed.
    EXPECT_EQ(plan.setQuery.bindings.at(1), QStringLiteral("final notice"));
    EXPECT_EQ(plan.highlightTerms.at(0), QStringLiteral("final  notice"));
    // Plans compare by value, so typed spacing that the highlight terms keep makes a different
    // plan, even though the set query binds it normalised.
    EXPECT_EQ(plan, SearchQueryPlan::make(query));
    EXPECT_NE(plan, SearchQueryPlan::make(QStringLiteral("\"final notice\" NEAR/3 invoice")));
    EXPECT_THROW(SearchQueryPlan::make(QStringLiteral("a AND")), SearchQueryParseError);
}

TEST(SearchQueryPlan, PlansAreBuiltAlikeOnManyThreadsAtOnce)
{
    const QStringList queries = {
        QStringLiteral("contract NOT \u201Cfinal notice\u201D"), QStringLiteral("the OR a"),
        QStringLiteral("(lease OR tenant) \u00E9cole* NEAR/3 \"O\u2019Brien\""), QStringLiteral("x AND"),
    };
    // Flattens each plan, or the error message, into one string so results from different threads
    // compare with a single equality. The rejected "x AND" also runs the error path concurrently.
    auto planOrError = [](const QString &query) {
        try {
            const SearchQueryPlan plan = SearchQueryPlan::make(query);
            return plan.setQuery.sql + plan.setQuery.bindings.join(QLatin1Char('|'))
                + plan.highlightTerms.join(QLatin1Char('|')) + plan.rankingExpression.value_or(QString());
        } catch (const SearchQueryParseError &error) {
            return error.message();
        }
    };
    // Expected values come from this thread before any worker starts, so a result that depends on
    // shared mutable state shows up as a mismatch.
    QStringList expected;
    for (const QString &query : queries)
        expected.append(planOrError(query));
    std::vector<std::thread> threads;
    // Each thread counts in its own slot, so no locking is needed. The offset (round + thread)
    // keeps threads on different queries at the same moment.
    std::vector<int> mismatches(8, 0);
    for (int thread = 0; thread < 8; ++thread) {
        threads.emplace_back([&, thread] {
            for (int round = 0; round < 200; ++round) {
                const int index = (round + thread) % int(queries.size());
                if (planOrError(queries[index]) != expected[index])
                    ++mismatches[size_t(thread)];
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

}
