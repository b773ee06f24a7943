#include "Model/LocalizedDateText.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

using DateStyle = LocalizedDateText::DateStyle;
using TimeStyle = LocalizedDateText::TimeStyle;

// 14 December 2026, 17:51:31 UTC.
constexpr double moment = 1'797'270'691;

}

// Each style as the locale writes it; a time of day is hours and minutes, never seconds,
// in the C locale too.
TEST(LocalizedDateText, WritesTheLocalesStylesWithoutSeconds)
{
    const QTimeZone london("Europe/London");
    const struct {
        const char *name;
        QLocale locale;
        DateStyle date;
        TimeStyle time;
        QString expected;
    } cases[] = {
        {"medium, British", QLocale(QLocale::English, QLocale::UnitedKingdom), DateStyle::medium,
         TimeStyle::hoursAndMinutes, QStringLiteral("14 Dec 2026, 17:51")},
        {"medium, American", QLocale(QLocale::English, QLocale::UnitedStates), DateStyle::medium,
         TimeStyle::hoursAndMinutes, QStringLiteral("Dec 14, 2026, 5:51\u202FPM")},
        {"numeric, American", QLocale(QLocale::English, QLocale::UnitedStates), DateStyle::numeric,
         TimeStyle::hoursAndMinutes, QStringLiteral("12/14/26, 5:51\u202FPM")},
        {"wide, German", QLocale(QLocale::German, QLocale::Germany), DateStyle::wide, TimeStyle::hoursAndMinutes,
         QStringLiteral("14. Dezember 2026 um 17:51")},
        {"medium date alone", QLocale(QLocale::English, QLocale::UnitedKingdom), DateStyle::medium, TimeStyle::none,
         QStringLiteral("14 Dec 2026")},
        {"medium, C", QLocale::c(), DateStyle::medium, TimeStyle::hoursAndMinutes, QStringLiteral("Dec 14, 2026, 17:51")},
    };
    for (const auto &test : cases)
        EXPECT_EQ(LocalizedDateText::text(moment, test.date, test.time, test.locale, london), test.expected)
            << test.name;
    EXPECT_EQ(LocalizedDateText::text(qQNaN(), DateStyle::medium, TimeStyle::hoursAndMinutes), QString());
}
