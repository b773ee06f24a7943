/*
 * Turns the date phrases of an AI request into half-open intervals of seconds since 1970. Every
 * boundary is worked out on a clone of the caller's ICU calendar, so that calendar's time zone and
 * rules apply while the caller's own calendar keeps its time. Small helpers clone the calendar at
 * an instant, move it to midnight, add days or months and read the instant back, each turning an
 * ICU error into an absent value. ofPhrase picks a day, rolling, month or year range by keywords;
 * ofMonthPhrase looks for a month name and an optional year.
 */
#include "App/AI/AIRequestDateRange.h"

#include <QStringList>

#include <unicode/calendar.h>

#include <array>
#include <memory>

namespace {

// ICU's UDate counts milliseconds, while `now` and the ranges count seconds.
constexpr double millisecondsPerSecond = 1000.0;

// A name's index plus one is its month number; ofMonthPhrase takes the first name, in this order,
// that the lowered phrase contains anywhere.
const std::array<QLatin1StringView, 12> &monthNames()
{
    static const std::array<QLatin1StringView, 12> names {
        QLatin1StringView("january"), QLatin1StringView("february"), QLatin1StringView("march"),
        QLatin1StringView("april"),   QLatin1StringView("may"),      QLatin1StringView("june"),
        QLatin1StringView("july"),    QLatin1StringView("august"),   QLatin1StringView("september"),
        QLatin1StringView("october"), QLatin1StringView("november"), QLatin1StringView("december"),
    };
    return names;
}

// What a decimal integer reads as: an optional sign and ASCII digits, nothing else.
std::optional<int> decimalInteger(QStringView text)
{
    // The sign is skipped only for the character check; toInt still reads it, so "-5" gives -5,
    // while "+", "" and "20x" give none.
    QStringView digits = text;
    if (!digits.isEmpty() && (digits.front() == u'+' || digits.front() == u'-'))
        digits = digits.sliced(1);
    if (digits.isEmpty())
        return std::nullopt;
    for (const QChar digit : digits) {
        if (digit < u'0' || digit > u'9')
            return std::nullopt;
    }
    bool ok = false;
    // Every character is a digit by now, so toInt fails only on a value beyond int's range, such
    // as "99999999999".
    const int value = text.toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// A calendar of its own, set to `now`; none when the calendar cannot take the instant.
std::unique_ptr<icu::Calendar> calendarAt(const icu::Calendar &calendar, double now)
{
    std::unique_ptr<icu::Calendar> copy(calendar.clone());
    if (!copy)
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    copy->setTime(now * millisecondsPerSecond, status);
    return U_SUCCESS(status) ? std::move(copy) : nullptr;
}

std::optional<double> instantOf(icu::Calendar &calendar)
{
    UErrorCode status = U_ZERO_ERROR;
    const UDate time = calendar.getTime(status);
    return U_SUCCESS(status) ? std::optional(time / millisecondsPerSecond) : std::nullopt;
}

// The calendar stays moved by `amount`, which monthRange needs: its second addition starts where
// the first one ended.
std::optional<double> adding(icu::Calendar &calendar, UCalendarDateFields field, int32_t amount)
{
    UErrorCode status = U_ZERO_ERROR;
    calendar.add(field, amount, status);
    return U_SUCCESS(status) ? instantOf(calendar) : std::nullopt;
}

void setMidnight(icu::Calendar &calendar)
{
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    calendar.set(UCAL_MINUTE, 0);
    calendar.set(UCAL_SECOND, 0);
    calendar.set(UCAL_MILLISECOND, 0);
}

std::optional<int> yearOf(const icu::Calendar &calendar)
{
    UErrorCode status = U_ZERO_ERROR;
    const int32_t year = calendar.get(UCAL_YEAR, status);
    return U_SUCCESS(status) ? std::optional(int(year)) : std::nullopt;
}

// From the start of the day containing `now`, `fromDays` days on to `toDays` days on.
AIRequestDateRange dayRange(double now, const icu::Calendar &calendar, int fromDays, int toDays)
{
    AIRequestDateRange range;
    const std::unique_ptr<icu::Calendar> start = calendarAt(calendar, now);
    if (!start)
        return range;
    setMidnight(*start);
    // The end is cloned after midnight is set and before `start` moves, so both ends count from
    // the same midnight: for "today", 0 and 1 give that midnight and the next, 23 or 25 hours
    // apart when the clocks change.
    const std::unique_ptr<icu::Calendar> end(start->clone());
    range.from = adding(*start, UCAL_DATE, fromDays);
    if (end)
        range.to = adding(*end, UCAL_DATE, toDays);
    return range;
}

AIRequestDateRange rollingDays(double now, const icu::Calendar &calendar, int days)
{
    AIRequestDateRange range;
    // The end is `now` itself, not a midnight; `from` is the same clock time `days` calendar days
    // earlier, and is absent on a calendar failure while `to` remains.
    range.to = now;
    if (const std::unique_ptr<icu::Calendar> start = calendarAt(calendar, now))
        range.from = adding(*start, UCAL_DATE, -days);
    return range;
}

// The calendar month containing `now`, `offset` months on; both ends or neither.
AIRequestDateRange monthRange(double now, const icu::Calendar &calendar, int offset)
{
    const std::unique_ptr<icu::Calendar> start = calendarAt(calendar, now);
    if (!start)
        return {};
    start->set(UCAL_DATE, 1);
    setMidnight(*start);
    // The calendar moves to the first month, then on to the end a month later.
    const std::optional<double> from = adding(*start, UCAL_MONTH, offset);
    // With `now` on 15 March and offset -1, `from` is 1 February at midnight and this second
    // addition gives 1 March.
    const std::optional<double> to = adding(*start, UCAL_MONTH, 1);
    if (!from || !to)
        return {};
    return {from, to};
}

std::optional<double> firstDayOf(int year, int month, double now, const icu::Calendar &calendar)
{
    const std::unique_ptr<icu::Calendar> day = calendarAt(calendar, now);
    if (!day)
        return std::nullopt;
    day->set(UCAL_YEAR, year);
    // ICU numbers months from 0, so month 1, January, is set as 0.
    day->set(UCAL_MONTH, month - 1);
    day->set(UCAL_DATE, 1);
    setMidnight(*day);
    return instantOf(*day);
}

}

AIRequestDateRange AIRequestDateRange::ofPhrase(const QString &phrase, double now, const icu::Calendar &calendar)
{
    if (phrase == QLatin1StringView("today"))
        return dayRange(now, calendar, 0, 1);
    if (phrase == QLatin1StringView("yesterday"))
        return dayRange(now, calendar, -1, 0);
    // Checked before the month and year cases, so any phrase containing "days" is rolling: a "30"
    // anywhere gives 30 days, any other phrase 7, as "last week" does.
    if (phrase.contains(QLatin1StringView("days")) || phrase == QLatin1StringView("last week"))
        return rollingDays(now, calendar, phrase.contains(QLatin1StringView("30")) ? 30 : 7);
    const bool beginsWithLast = phrase.startsWith(QLatin1StringView("last"));
    // "last month" gives the month before the one holding `now`; any other phrase with "month",
    // such as "this month", gives the month holding it.
    if (phrase.contains(QLatin1StringView("month")))
        return monthRange(now, calendar, beginsWithLast ? -1 : 0);

    // A year as the last space-separated piece wins, as 2023 in "in 2023"; otherwise "last year"
    // means the year before `now`'s, and any other phrase `now`'s own year.
    std::optional<int> year = decimalInteger(phrase.split(QLatin1Char(' ')).constLast());
    if (!year) {
        const std::unique_ptr<icu::Calendar> current = calendarAt(calendar, now);
        if (const std::optional<int> currentYear = current ? yearOf(*current) : std::nullopt)
            year = *currentYear - (beginsWithLast ? 1 : 0);
    }
    if (!year)
        return {};
    // Each end is formed on its own, so either may be absent alone; the range runs from 1 January
    // of the year to 1 January of the next.
    return {firstDayOf(*year, 1, now, calendar), firstDayOf(*year + 1, 1, now, calendar)};
}

AIRequestDateRange AIRequestDateRange::ofMonthPhrase(const QString &phrase, double now, const icu::Calendar &calendar)
{
    const QString lowered = phrase.toLower();
    int month = 0;
    for (int index = 0; index < int(monthNames().size()); ++index) {
        if (lowered.contains(monthNames()[size_t(index)])) {
            month = index + 1;
            break;
        }
    }
    if (month == 0)
        return {};

    std::optional<int> year;
    const QStringList pieces = phrase.split(QLatin1Char(' '));
    // Pieces are searched from the last one back, and the first integer found is the year: "dated
    // june 2021" gives 2021.
    for (auto piece = pieces.crbegin(); piece != pieces.crend() && !year; ++piece)
        year = decimalInteger(*piece);
    if (!year) {
        const std::unique_ptr<icu::Calendar> current = calendarAt(calendar, now);
        year = current ? yearOf(*current) : std::nullopt;
    }
    if (!year)
        return {};

    AIRequestDateRange range;
    range.from = firstDayOf(*year, month, now, calendar);
    if (!range.from)
        return range;
    // The end is a month after a calendar set to the start itself, so "from March" ends at 1 April
    // midnight.
    if (const std::unique_ptr<icu::Calendar> start = calendarAt(calendar, *range.from))
        range.to = adding(*start, UCAL_MONTH, 1);
    return range;
}
