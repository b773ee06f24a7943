#pragma once

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <memory>

// A fixed calendar for date phrases: Gregorian, in New York, whose clocks went forward
// on 10 March 2024, so a day there may last 23 hours and a month start at -05:00 and end
// at -04:00.
inline std::unique_ptr<icu::Calendar> newYorkCalendar()
{
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(
        icu::TimeZone::createTimeZone(icu::UnicodeString(u"America/New_York")), icu::Locale::getUS(), status);
    return U_SUCCESS(status) ? std::move(calendar) : nullptr;
}

// Friday 15 March 2024, 10:30 in New York (-04:00).
inline constexpr double fridayMorning = 1710513000;
