#pragma once

#include <QLocale>
#include <QString>
#include <QTimeZone>

// Dates written for people, in the user's locale and time zone, in the locale's own date
// and time styles (ICU's, the ones the desktop's other applications write), so that every
// view, the mail header and the exported lists write one instant alike.
namespace LocalizedDateText {

enum class DateStyle {
    none,
    // Digits only: "12/14/26" in American English.
    numeric,
    // The month's short name: "Dec 14, 2026".
    medium,
    // The month's full name, no weekday: "December 14, 2026".
    wide,
};

enum class TimeStyle {
    none,
    // Hours and minutes, never seconds: "5:51 PM", "17:51".
    hoursAndMinutes,
    // With seconds: "5:51:31 PM", "17:51:31".
    withSeconds,
};

// The instant (seconds since 1970-01-01 UTC) in the styles, joined as the locale joins a
// date and a time. Empty when the instant is not a finite number or the locale's formats
// are unavailable.
//
// The system locale writes dates as the C library's time category names them (LC_ALL, then
// LC_TIME, then LANG), as the desktop's other dates: the language of the interface may be
// another. A locale chosen as the default (QLocale::setDefault) is taken as it is.
//
// The zone defaults to the system's, which is written in the C library's local time, as
// `date` writes it, whatever TZ holds (a POSIX rule, a file); an invalid zone too. Another
// zone ICU does not know is written in its own offset at that instant.
QString text(double secondsSince1970, DateStyle date, TimeStyle time, const QLocale &locale = QLocale(),
             const QTimeZone &zone = QTimeZone::systemTimeZone());

// The medium date and the time of day: "Dec 14, 2026, 5:51 PM".
QString mediumDateShortTime(double secondsSince1970);

}
