/*
 * Tests that ResultOrderClause::orderClause turns each ResultSortOrder into its ORDER BY text,
 * with the relevance expression it is given returned unchanged.
 */
#include "Model/ResultSortOrder.h"
#include "Store/ResultOrderClause.h"

#include <gtest/gtest.h>

namespace {

TEST(ResultOrderClauseTest, EveryOrderHasItsTextAndFixedTieBreaks)
{
    const QString relevance = QStringLiteral("bm25(document_content_fts, 1.0, 4.0)");
    // Ties are broken in fixed ways: equal names by newest modification first, equal sizes and
    // types by name ascending whichever way the main key runs, and dates with no tie-break at all.
    const struct {
        ResultSortOrder order;
        const char *clause;
    } cases[] = {
        {ResultSortOrder::name(true), "d.file_name COLLATE NOCASE ASC, d.modified_at DESC"},
        {ResultSortOrder::name(false), "d.file_name COLLATE NOCASE DESC, d.modified_at DESC"},
        {ResultSortOrder::date(true), "d.modified_at ASC"},
        {ResultSortOrder::date(false), "d.modified_at DESC"},
        {ResultSortOrder::size(true), "d.size ASC, d.file_name COLLATE NOCASE ASC"},
        {ResultSortOrder::size(false), "d.size DESC, d.file_name COLLATE NOCASE ASC"},
        {ResultSortOrder::type(true), "d.file_type COLLATE NOCASE ASC, d.file_name COLLATE NOCASE ASC"},
        {ResultSortOrder::type(false), "d.file_type COLLATE NOCASE DESC, d.file_name COLLATE NOCASE ASC"},
        {ResultSortOrder::relevance(), "bm25(document_content_fts, 1.0, 4.0)"},
    };
    for (const auto &[order, clause] : cases)
        EXPECT_EQ(ResultOrderClause::orderClause(order, relevance), QString::fromLatin1(clause));
}

} // namespace
