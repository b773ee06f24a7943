/*
 * Orders in-memory results by a ResultSortOrder: sorted returns relevance lists untouched and
 * otherwise runs a stable sort whose comparator, goesBefore, picks the rule from the variant's
 * alternative and shares one case-insensitive collator across all comparisons.
 */
#include "Model/ResultSortOrder.h"

#include "Model/SearchResult.h"

#include <QCollator>

#include <algorithm>

namespace {

template<typename Value>
bool inDirection(bool ascending, const Value &a, const Value &b)
{
    // Swapping operands for descending keeps the comparison a strict weak ordering, which
    // stable_sort needs.
    return ascending ? a < b : b < a;
}

bool goesBefore(const SearchResult &a, const SearchResult &b, const ResultSortOrder &order, const QCollator &collator)
{
    if (const auto *name = std::get_if<ResultSortOrder::Name>(&order.order)) {
        const int comparison = collator.compare(a.fileName, b.fileName);
        // Names that differ only in case fall back to recency in both directions: the
        // newer file is the one a person is most likely after.
        if (comparison == 0)
            return a.modifiedAt > b.modifiedAt;
        // Comparing the collator's result with 0 turns it into an ordering; descending reverses
        // it.
        return inDirection(name->ascending, comparison, 0);
    }
    if (const auto *date = std::get_if<ResultSortOrder::Date>(&order.order))
        return inDirection(date->ascending, a.modifiedAt, b.modifiedAt);
    if (const auto *size = std::get_if<ResultSortOrder::Size>(&order.order)) {
        if (a.size != b.size)
            return inDirection(size->ascending, a.size, b.size);
        // Equal sizes fall back to ascending names whatever the direction, as do equal types
        // below.
        return collator.compare(a.fileName, b.fileName) < 0;
    }
    if (const auto *type = std::get_if<ResultSortOrder::Type>(&order.order)) {
        const int comparison = collator.compare(a.fileType, b.fileType);
        if (comparison != 0)
            return inDirection(type->ascending, comparison, 0);
        return collator.compare(a.fileName, b.fileName) < 0;
    }
    // Relevance ends here, though sorted returns before sorting such lists.
    return false;
}

} // namespace

QList<SearchResult> sorted(QList<SearchResult> results, const ResultSortOrder &order)
{
    if (std::holds_alternative<ResultSortOrder::Relevance>(order.order))
        return results;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(results.begin(), results.end(), [&](const SearchResult &a, const SearchResult &b) {
        return goesBefore(a, b, order, collator);
    });
    return results;
}
