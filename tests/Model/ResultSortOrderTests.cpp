/*
 * Checks that `sorted` orders a list of search results under each `ResultSortOrder` and that
 * orders compare equal only when both their kind and direction match. One table of five results
 * runs through every order. The rows are built so that names, dates, sizes and types tie in
 * different ways, which exercises the tie-breakers and the stable keeping of input order.
 */
#include "Model/ResultSortOrder.h"
#include "Model/SearchResult.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Builds a result with just the fields the sort orders read; its path is "/d/" plus the name, so
// paths never break a tie that names do not.
SearchResult result(qint64 id, const char *name, double modifiedAt = 0, qint64 size = 0, const char *type = "pdf")
{
    SearchResult r;
    r.id = id;
    r.fileName = QString::fromUtf8(name);
    r.path = QStringLiteral("/d/") + r.fileName;
    r.modifiedAt = modifiedAt;
    r.size = size;
    r.fileType = QString::fromUtf8(type);
    return r;
}

// Reduces sorted results to their ids, so each case's expectation is a short list of numbers.
QList<qint64> ids(const QList<SearchResult> &results)
{
    QList<qint64> list;
    for (const SearchResult &r : results)
        list.append(r.id);
    return list;
}

} // namespace

TEST(ResultSortOrder, EqualityComparesCaseAndDirection)
{
    EXPECT_EQ(ResultSortOrder::name(true), ResultSortOrder::name(true));
    EXPECT_NE(ResultSortOrder::name(true), ResultSortOrder::name(false));
    EXPECT_NE(ResultSortOrder::name(true), ResultSortOrder::date(true));
    // A default-constructed order is the relevance order.
    EXPECT_EQ(ResultSortOrder::relevance(), ResultSortOrder {});
}

// Relevance keeps input order exactly. Ties on size or type are broken by ascending name whichever
// way the main key runs: type(false) gives 1, 5 and then 2, 3, not their reverse.
TEST(ResultSortOrder, SortsStablyWithTheDocumentedFallbacks)
{
    const QList<SearchResult> input {
        result(1, "beta.pdf", 10, 300, "txt"),
        result(2, "Alpha.pdf", 20, 100, "PDF"),
        result(3, "alpha.pdf", 30, 100, "pdf"),
        result(4, "gamma.pdf", 30, 200, "Doc"),
        result(5, "Gamma.pdf", 30, 300, "txt"),
    };
    struct Case {
        ResultSortOrder order;
        QList<qint64> expected;
    };
    const Case cases[] = {
        {ResultSortOrder::relevance(), {1, 2, 3, 4, 5}},
        // Names equal but for case: newer first in both directions; equal times keep input order.
        {ResultSortOrder::name(true), {3, 2, 1, 4, 5}},
        {ResultSortOrder::name(false), {4, 5, 1, 3, 2}},
        {ResultSortOrder::date(true), {1, 2, 3, 4, 5}},
        {ResultSortOrder::date(false), {3, 4, 5, 2, 1}},
        // Equal sizes fall back to ascending names in both directions, then input order.
        {ResultSortOrder::size(true), {2, 3, 4, 1, 5}},
        {ResultSortOrder::size(false), {1, 5, 4, 2, 3}},
        {ResultSortOrder::type(true), {4, 2, 3, 1, 5}},
        {ResultSortOrder::type(false), {1, 5, 2, 3, 4}},
    };
    // On failure, the message shows which case broke through the index() of the case's `order`
    // member.
    for (const Case &c : cases)
        EXPECT_EQ(ids(sorted(input, c.order)), c.expected) << c.order.order.index();
}
