/*
 * Writes the one-line summary of an AI search plan and its date range. summary collects pieces in
 * a fixed order: the plan's own summary, types, dates, folders and names, joined with a bullet.
 * The fallback queries stand in only when there is none of the first four. mediumDate formats a
 * moment given in seconds through ICU, and dayBefore steps a clone back one calendar day.
 */
#include "App/Search/AIPlanSummary.h"

#include "App/AI/AISearchPlan.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>

#include <memory>

namespace {

// ICU's UDate counts milliseconds; the plan's dates are in seconds.
constexpr double millisecondsPerSecond = 1000;

QString mediumDate(double seconds, const icu::Calendar &calendar)
{
    // A formatter is made for each call in the default locale; when ICU cannot make one, the date
    // shows as empty text.
    const std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, icu::Locale::getDefault()));
    if (!format)
        return QString();
    // Formats in the calendar's zone rather than the formatter's own, so the day shown is the
    // calendar's day.
    format->setTimeZone(calendar.getTimeZone());
    icu::UnicodeString text;
    format->format(seconds * millisecondsPerSecond, text);
    // UnicodeString holds UTF-16 code units, the same units as QChar, so the buffer is copied as
    // it is.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// The calendar day before `seconds`; `seconds` itself when the calendar cannot step back.
double dayBefore(double seconds, const icu::Calendar &calendar)
{
    // A clone is stepped, so the caller's const calendar keeps its time.
    const std::unique_ptr<icu::Calendar> stepping(calendar.clone());
    if (!stepping)
        return seconds;
    UErrorCode status = U_ZERO_ERROR;
    stepping->setTime(seconds * millisecondsPerSecond, status);
    // One calendar day back rather than 86400 seconds, so the time of day holds across a
    // daylight-saving change.
    stepping->add(UCAL_DATE, -1, status);
    const UDate earlier = stepping->getTime(status);
    return U_SUCCESS(status) ? earlier / millisecondsPerSecond : seconds;
}

}

namespace AIPlanSummary {

QString summary(const AISearchPlan &plan, const QStringList &fallbackQueries, const icu::Calendar &calendar)
{
    const QString separator = QStringLiteral(", ");
    QStringList pieces;
    if (!plan.summary.isEmpty())
        pieces.append(plan.summary);
    if (!plan.fileTypes.isEmpty())
        pieces.append(QStringLiteral("types: ") + plan.fileTypes.join(separator));
    if (const std::optional<QString> dates = dateSummary(plan.dateFrom, plan.dateTo, calendar))
        pieces.append(*dates);
    // Fallback queries are used only when no earlier piece exists and there are no folders; name
    // terms still follow. E.g. a plan with only name terms gives "q1 | q2 • name: report".
    if (!plan.pathTerms.isEmpty())
        pieces.append(QStringLiteral("folders: ") + plan.pathTerms.join(separator));
    else if (pieces.isEmpty())
        pieces.append(fallbackQueries.join(QStringLiteral(" | ")));
    if (!plan.fileNameTerms.isEmpty())
        pieces.append(QStringLiteral("name: ") + plan.fileNameTerms.join(separator));
    return pieces.join(QStringLiteral(" \u2022 "));
}

std::optional<QString> dateSummary(std::optional<double> from, std::optional<double> to,
                                   const icu::Calendar &calendar)
{
    if (!from && !to)
        return std::nullopt;
    if (!from)
        return QStringLiteral("through ") + mediumDate(dayBefore(*to, calendar), calendar);
    if (!to)
        return QStringLiteral("from ") + mediumDate(*from, calendar);
    return QStringLiteral("dates: ") + mediumDate(*from, calendar) + QStringLiteral(" to ")
        + mediumDate(dayBefore(*to, calendar), calendar);
}

}
