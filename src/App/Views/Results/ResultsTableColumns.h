#pragma once

#include "Model/ResultSortOrder.h"

#include <QList>
#include <QString>

#include <optional>

// The result table's columns in their first order, with what each shows and how wide it may
// grow. Widths are pixels; a maximum of 0 means none.
enum class ResultsColumn {
    name,
    type,
    author,
    created,
    size,
    path,
    date,
};

struct ResultsColumnSpec {
    ResultsColumn column;
    QString title;
    // The column's name in the saved column state and for the tests.
    QString identifier;
    bool sortable = false;
    int minimumWidth = 0;
    int idealWidth = 0;
    int maximumWidth = 0;
    bool shownAtFirst = true;
    // The Name column stays, whatever the person chooses in the column menu.
    bool hideable = true;
};

namespace ResultsTableColumns {

const QList<ResultsColumnSpec> &all();
const ResultsColumnSpec &spec(ResultsColumn column);
int count();

// The order a click on the column's header asks for; none for a column that does not sort.
std::optional<ResultSortOrder> sortOrder(ResultsColumn column, bool ascending);
// The column whose header shows the order's indicator, and whether it points up; none for
// relevance, which no column shows.
std::optional<std::pair<ResultsColumn, bool>> sortedColumn(const ResultSortOrder &order);

// A width the person dragged, held within the column's limits.
int clampedWidth(ResultsColumn column, int width);

}
