#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

struct AISearchPlan;

// The one-line account of an AI plan shown above its results: how it was made, the types,
// dates, folders and names it narrows to, or the queries it ran when it narrows nothing.
// Dates are written in the medium style of the person's locale, read in `calendar`'s time
// zone. Pure; any thread.
namespace AIPlanSummary {

// The plan's pieces joined with " • ".
QString summary(const AISearchPlan &plan, const QStringList &fallbackQueries, const icu::Calendar &calendar);

// "from <start>", "through <end>" or "dates: <start> to <end>", where the end shown is the
// last day inside the range (the day before `to`, which is exclusive); none without
// either date.
std::optional<QString> dateSummary(std::optional<double> from, std::optional<double> to,
                                   const icu::Calendar &calendar);

}
