#pragma once

#include <QString>

#include <unicode/uversion.h>

#include <optional>

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

// The modification-date interval that a date phrase of an AI request names, in seconds
// since 1970: `from` inclusive, `to` exclusive. Every end is worked out with the given
// calendar in its time zone, so a month is a calendar month and a day a calendar day
// (23 or 25 hours across a change of the clocks). An end the calendar cannot form is
// absent.
struct AIRequestDateRange {
    std::optional<double> from;
    std::optional<double> to;

    // A phrase of the request's date step, lower-cased, its white space as matched:
    // "today", "yesterday", "last 7 days", "past 30 days", "last week" (all rolling
    // ranges up to `now`), "last month", "this month", "last year", "in 2023", "modified
    // 2021"...
    static AIRequestDateRange ofPhrase(const QString &phrase, double now, const icu::Calendar &calendar);
    // A phrase of the request's month step, such as "from March" or "dated june 2021":
    // that calendar month, in the year the phrase names or else in the year of `now`.
    static AIRequestDateRange ofMonthPhrase(const QString &phrase, double now, const icu::Calendar &calendar);

    friend bool operator==(const AIRequestDateRange &, const AIRequestDateRange &) = default;
};
