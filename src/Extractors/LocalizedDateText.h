#pragma once

#include <QString>

// Dates written for people, in the user's locale and time zone.
namespace LocalizedDateText {

// The instant (seconds since 1970-01-01 UTC) with the locale's medium date style and
// short time style ("Jan 5, 2024, 3:04 PM" in American English). Empty when the
// instant is not a finite number or the locale's formats are unavailable.
QString mediumDateShortTime(double secondsSince1970);

}
