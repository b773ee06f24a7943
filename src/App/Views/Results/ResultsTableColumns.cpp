/*
 * Holds the single table of result columns and maps between columns, their width limits and sort
 * orders. all() builds the list once, in the enum's order, so spec() can index it by the enum's
 * integer value; count() and clampedWidth() rely on the same list. sortOrder and sortedColumn map
 * the four sortable columns to orders and back.
 */
#include "App/Views/Results/ResultsTableColumns.h"

#include <algorithm>

namespace ResultsTableColumns {

const QList<ResultsColumnSpec> &all()
{
    // Fields per entry: column, title, identifier, sortable, minimum, ideal and maximum width,
    // shown at first, hideable. Entries must stay in the enum's order because spec() looks them up
    // by position; for example Type allows 52 to 76 pixels, ideal 64.
    static const QList<ResultsColumnSpec> columns {
        {ResultsColumn::name, QStringLiteral("Name"), QStringLiteral("name"), true, 300, 380, 0, true, false},
        {ResultsColumn::type, QStringLiteral("Type"), QStringLiteral("type"), true, 52, 64, 76, true, true},
        {ResultsColumn::author, QStringLiteral("Author"), QStringLiteral("author"), false, 120, 150, 0, false, true},
        {ResultsColumn::created, QStringLiteral("Created"), QStringLiteral("created"), false, 160, 200, 0, false,
         true},
        {ResultsColumn::size, QStringLiteral("Size"), QStringLiteral("size"), true, 60, 72, 90, false, true},
        {ResultsColumn::path, QStringLiteral("Path"), QStringLiteral("path"), false, 150, 220, 0, false, true},
        {ResultsColumn::date, QStringLiteral("Date"), QStringLiteral("date"), true, 170, 210, 0, true, true},
    };
    return columns;
}

const ResultsColumnSpec &spec(ResultsColumn column)
{
    // The enum value is the list index: ResultsColumn::size is 4, the fifth entry. The column must
    // be one of the seven.
    return all().at(int(column));
}

int count()
{
    return int(all().size());
}

std::optional<ResultSortOrder> sortOrder(ResultsColumn column, bool ascending)
{
    // Author, Created and Path carry sortable false in all() and get no order here; the two places
    // must agree.
    switch (column) {
    case ResultsColumn::name:
        return ResultSortOrder::name(ascending);
    case ResultsColumn::type:
        return ResultSortOrder::type(ascending);
    case ResultsColumn::size:
        return ResultSortOrder::size(ascending);
    case ResultsColumn::date:
        return ResultSortOrder::date(ascending);
    case ResultsColumn::author:
    case ResultsColumn::created:
    case ResultsColumn::path:
        break;
    }
    return std::nullopt;
}

// Any order that is none of these four variants gives none, so no header shows an indicator.
std::optional<std::pair<ResultsColumn, bool>> sortedColumn(const ResultSortOrder &order)
{
    if (const auto *name = std::get_if<ResultSortOrder::Name>(&order.order))
        return std::pair {ResultsColumn::name, name->ascending};
    if (const auto *type = std::get_if<ResultSortOrder::Type>(&order.order))
        return std::pair {ResultsColumn::type, type->ascending};
    if (const auto *size = std::get_if<ResultSortOrder::Size>(&order.order))
        return std::pair {ResultsColumn::size, size->ascending};
    if (const auto *date = std::get_if<ResultSortOrder::Date>(&order.order))
        return std::pair {ResultsColumn::date, date->ascending};
    return std::nullopt;
}

int clampedWidth(ResultsColumn column, int width)
{
    const ResultsColumnSpec &limits = spec(column);
    // Minimum first, then the maximum only when positive. Size dragged to 120 gives 90 and to 40
    // gives 60; Name dragged to 1000 stays 1000 because its maximum is 0.
    width = std::max(width, limits.minimumWidth);
    if (limits.maximumWidth > 0)
        width = std::min(width, limits.maximumWidth);
    return width;
}

}
