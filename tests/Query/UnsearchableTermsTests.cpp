/*
 * Checks that UnsearchableTerms finds the words and phrases of a parsed query that hold no letter
 * or digit, and that it takes them out of the query. Each case parses a query and compares the
 * terms in() reports, in query order, with the expected list. It then compares removed() with the
 * expected remainder, parsed the same way, or expects no query when nothing searchable is left.
 * The second test expects SearchQueryPlan::make to plan only the remainder, and to keep the whole
 * parsed tree when nothing would remain.
 */
#include "Query/SearchQueryParser.h"
#include "Query/SearchQueryPlan.h"
#include "Query/UnsearchableTerms.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// A fresh parser each time, so an expected remainder goes through the same parsing as the query it
// is compared with.
QueryNode parsed(const char *query)
{
    return SearchQueryParser().parse(QString::fromUtf8(query));
}

TEST(UnsearchableTerms, WordsAndPhrasesTheIndexHoldsNothingOfAreLeftOut)
{
    struct Case {
        const char *query;
        // The query that is left, or none.
        const char *remaining;
        // Expected in the order met in the query; the empty phrase "" shows up as QString().
        QStringList leftOut;
    };
    const QString pizza = QStringLiteral("🍕");
    const std::vector<Case> cases = {
        {"🍕 pizza", "pizza", {pizza}},
        {"pizza NOT 🍕", "pizza", {pizza}},
        {"pizza NOT (🍕 OR ☕)", "pizza", {pizza, QStringLiteral("☕")}},
        {"NOT NOT (🍕 pizza)", "NOT NOT pizza", {pizza}},
        {"🍕 OR pizza", "pizza", {pizza}},
        {"(🍕 OR ☕) pizza salad", "pizza salad", {pizza, QStringLiteral("☕")}},
        {"pizza NEAR 🍕", "pizza", {pizza}},
        {"\"🍕\" pizza", "pizza", {pizza}},
        {"pizza 🍕* *", "pizza", {QStringLiteral("🍕*"), QStringLiteral("*")}},
        {"rock & roll — 100%", "rock roll 100%", {QStringLiteral("&"), QStringLiteral("—")}},
        // Anything that holds a letter or a digit stays as typed.
        {"\"🍕 party\" c++ café 日本 🍕pizza", "\"🍕 party\" c++ café 日本 🍕pizza", {}},
        {"🍕", nullptr, {pizza}},
        {"NOT 🍕", nullptr, {pizza}},
        {"🍕 NEAR ☕ OR \"\"", nullptr, {pizza, QStringLiteral("☕"), QString()}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.query);
        const QueryNode tree = parsed(test.query);
        EXPECT_EQ(UnsearchableTerms::in(tree), test.leftOut);
        const std::optional<QueryNode> remaining = UnsearchableTerms::removed(tree);
        if (test.remaining) {
            ASSERT_TRUE(remaining.has_value());
            // Descriptions are compared, not trees, so "NOT NOT (🍕 pizza)" must print as the parse
            // of "NOT NOT pizza" does, with both NOTs kept around the one word.
            EXPECT_EQ(remaining->description(), parsed(test.remaining).description());
        } else {
            // The streamed message is only evaluated when the expectation fails, that is when
            // remaining holds a query to describe.
            EXPECT_FALSE(remaining.has_value()) << remaining->description().toStdString();
        }
    }
}

TEST(UnsearchableTerms, PlansSearchForWhatIsLeftOrForNothingWhenNothingIs)
{
    // Whole plans are compared, so dropping 🍕 and the NOT ☕ branch must leave exactly the plan of
    // "pizza".
    EXPECT_EQ(SearchQueryPlan::make(QStringLiteral("🍕 pizza NOT ☕")), SearchQueryPlan::make(QStringLiteral("pizza")));
    // Every term is unsearchable here, so the plan keeps the query as parsed instead of an empty
    // one.
    EXPECT_EQ(SearchQueryPlan::make(QStringLiteral("🍕 ☕")).root, parsed("🍕 ☕"));
}

}
