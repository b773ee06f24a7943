#include "Model/LocalizedDateText.h"

#include "Common/ScopedRegionalSettings.h"

#include <QLocale>
#include <QScopeGuard>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <optional>

namespace {

using DateStyle = LocalizedDateText::DateStyle;
using TimeStyle = LocalizedDateText::TimeStyle;

// 14 December 2026, 17:51:31 UTC.
constexpr double moment = 1'797'270'691;
// 12 June 2026, 13:24:51 UTC: summer time where there is one.
constexpr double summerMoment = 1'781'270'691;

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

// The system locale writes dates as the session's time category names it, whatever the
// language of the interface: "English with German formats" reads day first. A locale the
// application chose as its default is taken as it is.
TEST(LocalizedDateText, TheSystemLocaleWritesDatesInTheTimeCategorysFormats)
{
    const struct {
        const char *name;
        ScopedRegionalSettings::Values settings;
        std::optional<QLocale> chosenDefault;
        DateStyle date;
        TimeStyle time;
        QString expected;
    } cases[] = {
        {"English interface, German formats", {.lcTime = "de_DE.UTF-8", .lang = "en_US.UTF-8"}, {}, DateStyle::medium,
         TimeStyle::hoursAndMinutes, QStringLiteral("14.12.2026, 17:51")},
        {"the same, numeric", {.lcTime = "de_DE.UTF-8", .lang = "en_US.UTF-8"}, {}, DateStyle::numeric,
         TimeStyle::hoursAndMinutes, QStringLiteral("14.12.26, 17:51")},
        {"the same, a time with seconds", {.lcTime = "de_DE.UTF-8", .lang = "en_US.UTF-8"}, {}, DateStyle::none,
         TimeStyle::withSeconds, QStringLiteral("17:51:31")},
        {"LC_ALL before LC_TIME", {.lcAll = "en_GB.UTF-8", .lcTime = "de_DE.UTF-8", .lang = "de_DE.UTF-8"}, {},
         DateStyle::medium, TimeStyle::hoursAndMinutes, QStringLiteral("14 Dec 2026, 17:51")},
        {"LANG alone", {.lang = "de_DE.UTF-8"}, {}, DateStyle::medium, TimeStyle::hoursAndMinutes,
         QStringLiteral("14.12.2026, 17:51")},
        {"an empty LC_TIME is unset", {.lcAll = "", .lcTime = "", .lang = "en_US.UTF-8"}, {}, DateStyle::medium,
         TimeStyle::hoursAndMinutes, QStringLiteral("Dec 14, 2026, 5:51\u202FPM")},
        {"nothing set", {}, {}, DateStyle::medium, TimeStyle::hoursAndMinutes,
         QStringLiteral("Dec 14, 2026, 17:51")},
        {"C.UTF-8 formats", {.lcTime = "C.UTF-8", .lang = "de_DE.UTF-8"}, {}, DateStyle::medium,
         TimeStyle::hoursAndMinutes, QStringLiteral("Dec 14, 2026, 17:51")},
        {"POSIX formats", {.lcTime = "POSIX", .lang = "de_DE.UTF-8"}, {}, DateStyle::medium,
         TimeStyle::hoursAndMinutes, QStringLiteral("Dec 14, 2026, 17:51")},
        {"a modifier ICU has no data for", {.lcTime = "de_DE.UTF-8@euro", .lang = "en_US.UTF-8"}, {},
         DateStyle::wide, TimeStyle::none, QStringLiteral("14. Dezember 2026")},
        {"a script modifier", {.lcTime = "sr_RS.UTF-8@latin", .lang = "en_US.UTF-8"}, {}, DateStyle::wide,
         TimeStyle::none, QStringLiteral("14. decembar 2026.")},
        {"a chosen default", {.lcTime = "de_DE.UTF-8", .lang = "en_US.UTF-8"},
         QLocale(QLocale::English, QLocale::UnitedKingdom), DateStyle::medium, TimeStyle::hoursAndMinutes,
         QStringLiteral("14 Dec 2026, 17:51")},
    };
    for (const auto &test : cases) {
        const ScopedRegionalSettings settings(ScopedRegionalSettings::Values {
            test.settings.lcAll, test.settings.lcTime, test.settings.lang, "UTC"});
        const auto restoreDefault = qScopeGuard([] { QLocale::setDefault(QLocale::system()); });
        if (test.chosenDefault)
            QLocale::setDefault(*test.chosenDefault);
        EXPECT_EQ(LocalizedDateText::text(moment, test.date, test.time), test.expected) << test.name;
    }
}

// The system's zone is written as the C library reads TZ, as `date` writes the time: ICU
// knows neither a POSIX rule nor a TZ that names a file and would write them in UTC, Qt
// reads "UTC-3" (three hours east to the C library) as three hours west and cannot read
// "GMT+5" at all, and ICU takes "JST", which the C library has no file for and keeps at
// UTC, for Tokyo. Summer time where the rule has one.
TEST(LocalizedDateText, TheSystemsZoneIsWrittenInTheCLibrarysOffset)
{
    const struct {
        const char *tz;
        double instant;
        QString expected;
    } cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", moment, QStringLiteral("14 Dec 2026, 18:51")},
        {"CET-1CEST,M3.5.0,M10.5.0/3", summerMoment, QStringLiteral("12 Jun 2026, 15:24")},
        {"<+0530>-5:30", moment, QStringLiteral("14 Dec 2026, 23:21")},
        {"<-03>3", moment, QStringLiteral("14 Dec 2026, 14:51")},
        {"UTC-3", moment, QStringLiteral("14 Dec 2026, 20:51")},
        {"UTC+5", moment, QStringLiteral("14 Dec 2026, 12:51")},
        {"GMT+5", moment, QStringLiteral("14 Dec 2026, 12:51")},
        {"JST-9", moment, QStringLiteral("15 Dec 2026, 02:51")},
        {"JST", moment, QStringLiteral("14 Dec 2026, 17:51")},
        {"/usr/share/zoneinfo/America/New_York", moment, QStringLiteral("14 Dec 2026, 12:51")},
        {"/usr/share/zoneinfo/America/New_York", summerMoment, QStringLiteral("12 Jun 2026, 09:24")},
        {"Europe/Berlin", summerMoment, QStringLiteral("12 Jun 2026, 15:24")},
    };
    for (const auto &test : cases) {
        const ScopedRegionalSettings settings({.lcAll = "en_GB.UTF-8", .tz = test.tz});
        EXPECT_EQ(LocalizedDateText::text(test.instant, DateStyle::medium, TimeStyle::hoursAndMinutes), test.expected)
            << test.tz << " at " << test.instant;
    }
}
