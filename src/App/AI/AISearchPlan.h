#pragma once

#include "Model/SearchResultFilters.h"

#include <QString>
#include <QStringList>

#include <optional>

// How an AI search will look for what a request asks: Boolean queries to try in order,
// the terms to highlight, a one-line account of how the plan was made, and the
// narrowing the request implied. Two plans are equal when every field is, so a refined
// plan equal to the one already run is not run again.
struct AISearchPlan {
    // May be empty when the request only narrows.
    QString primaryQuery;
    // Tried after the primary query, in order.
    QStringList fallbackQueries;
    QStringList highlightTerms;
    // The first piece of the plan line above the results, such as "Local search".
    QString summary;
    QStringList fileNameTerms;
    QStringList pathTerms;
    // File types (extensions) the request asked for.
    QStringList fileTypes;
    // Bounds of the modification or receipt time in seconds since 1970: dateFrom
    // inclusive, dateTo exclusive.
    std::optional<double> dateFrom;
    std::optional<double> dateTo;

    // Takes the request's own narrowing: its file-name and path terms, types and dates.
    void narrowBy(const SearchResultFilters &filters)
    {
        fileNameTerms = filters.fileNameTerms;
        pathTerms = filters.pathTerms;
        fileTypes = filters.typeFilters;
        dateFrom = filters.dateFrom;
        dateTo = filters.dateTo;
    }

    friend bool operator==(const AISearchPlan &, const AISearchPlan &) = default;
};
