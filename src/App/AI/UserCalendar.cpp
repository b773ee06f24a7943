/*
 * Builds a fresh ICU calendar for the default locale and time zone, turning any failure into
 * std::bad_alloc.
 */
#include "App/AI/UserCalendar.h"

#include <unicode/calendar.h>

#include <new>

std::unique_ptr<icu::Calendar> userCalendar()
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
    // On a failed status, any calendar already made is freed by the unique_ptr as the throw
    // unwinds.
    if (U_FAILURE(status) || !calendar)
        throw std::bad_alloc();
    return calendar;
}
