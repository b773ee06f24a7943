#pragma once

#include <unicode/uversion.h>

#include <memory>

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

// The person's calendar for reading date phrases: the calendar of the default locale in
// the default time zone (TZ, else the system's). Never null; throws std::bad_alloc when
// ICU cannot make one, which happens only when memory runs out.
std::unique_ptr<icu::Calendar> userCalendar();
