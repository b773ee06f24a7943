#pragma once

#include "App/Search/ResultSelectionState.h"
#include "App/Search/SidebarFilter.h"
#include "Model/DuplicateMatchInfo.h"
#include "Model/ResultSortOrder.h"
#include "Model/SearchResult.h"

#include <QHash>
#include <QList>

#include <optional>

// The rows the result table shows, derived from the search model's rows: narrowed to the
// sidebar's slice, in the table's sort, possible OCR matches after the others, and each
// set of identical copies folded into its first row. The search model's own list stays as
// it came; the table never shows it directly.
struct DisplayedResults {
    QList<SearchResult> rows;
    // How many rows there were before identical copies were folded.
    qsizetype ungroupedResultCount = 0;
    // Each row's place in `rows` by id; of two rows with one id, the first.
    QHash<qint64, qsizetype> positionByID;

    static DisplayedResults derive(const QList<SearchResult> &results, const SidebarFilter &sidebarFilter,
                                   const ResultSortOrder &tableSort,
                                   const QHash<qint64, DuplicateMatchInfo> &duplicateMatches,
                                   bool groupIdenticalCopies);

    std::optional<SearchResult> row(std::optional<qint64> id) const;

    // A selection whose row was folded into its group's row moves to that row, staying the
    // system's own choice when it was one. Otherwise it stands as it was.
    ResultSelectionState selectionFollowingGroup(const ResultSelectionState &selection,
                                                 const QHash<qint64, DuplicateMatchInfo> &duplicateMatches) const;

    // The (id, path) pairs in display order, as the selection is reconciled with them.
    QList<ResultSelectionReconciler::Row> selectionRows() const;
};
