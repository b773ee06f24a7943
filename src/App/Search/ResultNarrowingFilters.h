#pragma once

#include "App/Search/SidebarFilter.h"
#include "Model/SearchResultFilters.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

// The date ranges of the result list's date menu, in the menu's order.
enum class ResultDateFilter {
    anyTime,
    today,
    last7Days,
    last30Days,
    thisYear,
};

namespace ResultDateFilters {

const QList<ResultDateFilter> &allCases();
// The case's own name ("anyTime", "last7Days", ...), its identity in the menu.
QString value(ResultDateFilter filter);
// None for a text that names no case.
std::optional<ResultDateFilter> fromValue(const QString &value);
// The menu's text: "Any Date", "Today", "Last 7 Days", "Last 30 Days", "This Year".
QString title(ResultDateFilter filter);

}

namespace FileNameFilterTermExtractor {

// The file-name terms of the name field: the positive words and phrases of the text read
// as a Boolean query; when it has none, or does not parse, the text split at white space
// with nothing special about operators, quote marks or parentheses.
QStringList terms(const QString &text);

}

// What the three controls above the result list narrow by. Built on demand from the main
// window's own state; pure.
struct ResultNarrowingFilters {
    // Exactly as typed, not trimmed.
    QString nameText;
    ResultDateFilter dateFilter = ResultDateFilter::anyTime;
    // The ticked file types in ascending order.
    QStringList typeFilters;

    // The record the search model applies. Dates are computed in `zone` around `now`, by
    // calendar days, so a day on which the clocks change lasts 23 or 25 hours and a day
    // whose midnight the zone skips starts at its first existing instant.
    SearchResultFilters searchFilters(const SidebarFilter &sidebarFilter, const QDateTime &now,
                                      const QTimeZone &zone) const;

    // Whether the name, date or type control narrows anything; the sidebar plays no part.
    bool isActive() const;

    friend bool operator==(const ResultNarrowingFilters &, const ResultNarrowingFilters &) = default;
};
