/*
 * Derives the table's rows from the search model's results in four steps: narrow them to the
 * sidebar slice, sort them, move possible OCR matches after the rest, and fold identical copies
 * through DuplicateResultGrouping. The id-to-position index built last serves row() and
 * selectionFollowingGroup. selectionRows hands the final order to the selection reconciler.
 */
#include "App/Search/DisplayedResults.h"

#include "Model/DuplicateResultGrouping.h"

#include <algorithm>

DisplayedResults DisplayedResults::derive(const QList<SearchResult> &results, const SidebarFilter &sidebarFilter,
                                          const ResultSortOrder &tableSort,
                                          const QHash<qint64, DuplicateMatchInfo> &duplicateMatches,
                                          bool groupIdenticalCopies)
{
    QList<SearchResult> rows;
    if (sidebarFilter.kind() == SidebarFilter::Kind::all) {
        rows = results;
    } else {
        // The search model narrows by the same slice, but until its next answer arrives the
        // rows of the previous one must not show under the new slice.
        rows.reserve(results.size());
        for (const SearchResult &result : results) {
            if (sidebarFilter.matches(result))
                rows.append(result);
        }
    }
    rows = sorted(std::move(rows), tableSort);
    // The stable partition keeps the sort within each part: rows without an OCR match expression
    // first, rows with one after.
    std::stable_partition(rows.begin(), rows.end(),
                          [](const SearchResult &row) { return !row.ocrMatchExpression.has_value(); });

    DisplayedResults displayed;
    displayed.ungroupedResultCount = rows.size();
    displayed.rows = DuplicateResultGrouping::rows(rows, duplicateMatches, groupIdenticalCopies);
    displayed.positionByID.reserve(displayed.rows.size());
    for (qsizetype position = 0; position < displayed.rows.size(); ++position) {
        const qint64 id = displayed.rows.at(position).id;
        // insert would overwrite an earlier position with a later one, hence the check.
        if (!displayed.positionByID.contains(id))
            displayed.positionByID.insert(id, position);
    }
    return displayed;
}

std::optional<SearchResult> DisplayedResults::row(std::optional<qint64> id) const
{
    if (!id)
        return std::nullopt;
    const auto found = positionByID.constFind(*id);
    if (found == positionByID.cend())
        return std::nullopt;
    return rows.at(*found);
}

ResultSelectionState DisplayedResults::selectionFollowingGroup(
    const ResultSelectionState &selection, const QHash<qint64, DuplicateMatchInfo> &duplicateMatches) const
{
    // No selection, or a selected row still on show, needs no move.
    if (!selection.selectedID || positionByID.contains(*selection.selectedID))
        return selection;
    // A row without duplicate info belongs to no group and cannot be followed.
    const auto info = duplicateMatches.constFind(*selection.selectedID);
    if (info == duplicateMatches.cend())
        return selection;
    // Rows are in display order, so the first shown row sharing the duplicate key takes the
    // selection.
    for (const SearchResult &candidate : rows) {
        const auto candidateInfo = duplicateMatches.constFind(candidate.id);
        if (candidateInfo == duplicateMatches.cend() || candidateInfo->key != info->key)
            continue;
        ResultSelectionState moved = selection;
        // Compared before selectedID changes: a system choice stays automatic on its new row, and
        // a user's choice moves but stays the user's.
        const bool wasAutomatic = selection.automaticID == selection.selectedID;
        moved.selectedID = candidate.id;
        moved.selectedPath = candidate.path;
        if (wasAutomatic)
            moved.automaticID = candidate.id;
        return moved;
    }
    // When no shown row shares the key, for example because the slice filtered the group out, the
    // selection stays unchanged.
    return selection;
}

QList<ResultSelectionReconciler::Row> DisplayedResults::selectionRows() const
{
    QList<ResultSelectionReconciler::Row> pairs;
    pairs.reserve(rows.size());
    for (const SearchResult &row : rows)
        pairs.append({row.id, row.path});
    return pairs;
}
