#include "Model/LocalizedDateText.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>

#include <unicode/ucal.h>
#include <unicode/udat.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace LocalizedDateText {

namespace {

struct FormatCloser {
    void operator()(UDateFormat *format) const { udat_close(format); }
};
using Format = std::unique_ptr<UDateFormat, FormatCloser>;

UDateFormatStyle icuStyle(DateStyle style)
{
    switch (style) {
    case DateStyle::none:
        return UDAT_NONE;
    case DateStyle::numeric:
        return UDAT_SHORT;
    case DateStyle::medium:
        return UDAT_MEDIUM;
    case DateStyle::wide:
        return UDAT_LONG;
    }
    return UDAT_MEDIUM;
}

UDateFormatStyle icuStyle(TimeStyle style)
{
    switch (style) {
    case TimeStyle::none:
        return UDAT_NONE;
    case TimeStyle::hoursAndMinutes:
        return UDAT_SHORT;
    case TimeStyle::withSeconds:
        return UDAT_MEDIUM;
    }
    return UDAT_SHORT;
}

// The locale the C library formats dates in. Read at every call rather than once, as cheap
// as it is, so that it is always the process's present one.
QByteArray timeCategory()
{
    for (const char *variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char *value = std::getenv(variable);
        if (value && *value)
            return value;
    }
    return QByteArrayLiteral("C");
}

// A POSIX locale name (language_TERRITORY.codeset@modifier) as ICU names it. The codeset
// says nothing about dates; the C library's script modifiers are ICU's scripts ("sr_RS@latin"
// writes "decembar", not "децембар"); any other modifier ("@euro", "@valencia") becomes ICU's
// variant, which ICU passes over where it has no data of its own. "C" and "POSIX" are ICU's
// en_US_POSIX: month names and a 24-hour clock.
QByteArray icuLocaleName(const QByteArray &posixName)
{
    const qsizetype at = posixName.indexOf('@');
    QByteArray name = at < 0 ? posixName : posixName.left(at);
    const QByteArray modifier = at < 0 ? QByteArray() : posixName.mid(at + 1);
    if (const qsizetype dot = name.indexOf('.'); dot >= 0)
        name.truncate(dot);
    static constexpr struct {
        const char *modifier;
        const char *script;
    } scripts[] = {{"latin", "Latn"}, {"cyrillic", "Cyrl"}, {"devanagari", "Deva"}};
    for (const auto &script : scripts) {
        if (modifier != script.modifier)
            continue;
        const qsizetype territory = name.indexOf('_');
        return territory < 0 ? name + '_' + script.script
                             : name.left(territory) + '_' + script.script + name.mid(territory);
    }
    if (!modifier.isEmpty())
        name += '@' + modifier;
    char canonical[ULOC_FULLNAME_CAPACITY];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_canonicalize(name.constData(), canonical, int32_t(sizeof canonical), &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING)
        return name;
    return QByteArray(canonical, length);
}

QByteArray icuLocaleName(const QLocale &locale)
{
    // Qt names the system locale after the language of messages, which may be another.
    if (locale == QLocale::system())
        return icuLocaleName(timeCategory());
    return locale.name().toUtf8();
}

bool icuKnowsZone(const QByteArray &id)
{
    thread_local QHash<QByteArray, bool> known;
    if (const auto found = known.constFind(id); found != known.constEnd())
        return *found;
    const QString zone = QString::fromUtf8(id);
    UChar canonical[128];
    UBool isSystemID = false;
    UErrorCode status = U_ZERO_ERROR;
    ucal_getCanonicalTimeZoneID(reinterpret_cast<const UChar *>(zone.utf16()), int32_t(zone.size()), canonical,
                                int32_t(std::size(canonical)), &isSystemID, &status);
    const bool knows = U_SUCCESS(status) && zone != QLatin1String("Etc/Unknown");
    if (known.size() >= 32)
        known.clear();
    known.insert(id, knows);
    return knows;
}

// The offset of the C library's local time at the instant, as `date` and the desktop's
// other clocks give it.
int systemOffset(qint64 seconds)
{
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm local {};
    // localtime_r, unlike localtime, need not read TZ again.
    tzset();
    return localtime_r(&when, &local) ? int(local.tm_gmtoff) : 0;
}

// The zone as ICU names it. The system's zone is the C library's: where TZ holds a POSIX
// rule ("UTC-3", "JST-9", "CET-1CEST,M3.5.0,M10.5.0/3") Qt reads some of them with the
// opposite sign, and a name the C library finds no file for ("JST") is UTC to it whatever
// ICU calls it; so is a zone Qt cannot read (a TZ that names a file). The styles written
// name no zone, so its offset at that instant is all that is needed of it. Another zone is
// taken by its name where ICU knows it, else at Qt's offset.
QString icuZoneID(const QTimeZone &zone, double secondsSince1970)
{
    const bool system = !zone.isValid() || zone == QTimeZone::systemTimeZone();
    if (!system && icuKnowsZone(zone.id()))
        return QString::fromUtf8(zone.id());
    // Beyond ±100,000,000 days around 1970 no calendar date exists.
    const auto seconds = static_cast<qint64>(std::floor(std::clamp(secondsSince1970, -8.64e12, 8.64e12)));
    const int offset = system ? systemOffset(seconds)
                              : zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()));
    const int magnitude = std::abs(offset);
    QString id = QString::asprintf("GMT%c%02d:%02d", offset < 0 ? '-' : '+', magnitude / 3600, magnitude / 60 % 60);
    if (magnitude % 60 != 0)
        id += QString::asprintf(":%02d", magnitude % 60);
    return id;
}

// A table cell asks for its date at every repaint; opening a format costs far more than
// using one. A format serves one thread at a time, so each thread keeps its own.
UDateFormat *format(DateStyle date, TimeStyle time, const QByteArray &localeName, const QString &zoneID)
{
    thread_local QHash<QString, std::shared_ptr<UDateFormat>> opened;
    const QString key = QString::fromUtf8(localeName) + u'|' + zoneID + u'|' + QString::number(int(date)) + u'|'
                        + QString::number(int(time));
    if (const auto found = opened.constFind(key); found != opened.constEnd())
        return found->get();

    UErrorCode status = U_ZERO_ERROR;
    Format made(udat_open(icuStyle(time), icuStyle(date), localeName.constData(),
                          reinterpret_cast<const UChar *>(zoneID.utf16()), int32_t(zoneID.size()), nullptr, 0,
                          &status));
    if (U_FAILURE(status) || !made)
        return nullptr;
    // Locales and zones change seldom in one run; a handful of formats is all a run needs.
    if (opened.size() >= 32)
        opened.clear();
    return opened.insert(key, std::shared_ptr<UDateFormat>(made.release(), FormatCloser())).value().get();
}

}

QString text(double secondsSince1970, DateStyle date, TimeStyle time, const QLocale &locale, const QTimeZone &zone)
{
    if (!std::isfinite(secondsSince1970))
        return QString();
    UDateFormat *formatter = format(date, time, icuLocaleName(locale), icuZoneID(zone, secondsSince1970));
    if (!formatter)
        return QString();
    const UDate milliseconds = secondsSince1970 * 1000.0;
    UErrorCode status = U_ZERO_ERROR;
    QString text(64, Qt::Uninitialized);
    int32_t length = udat_format(formatter, milliseconds, reinterpret_cast<UChar *>(text.data()),
                                 int32_t(text.size()), nullptr, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        text.resize(length);
        length = udat_format(formatter, milliseconds, reinterpret_cast<UChar *>(text.data()), int32_t(text.size()),
                             nullptr, &status);
    }
    if (U_FAILURE(status))
        return QString();
    text.truncate(length);
    return text;
}

QString mediumDateShortTime(double secondsSince1970)
{
    return text(secondsSince1970, DateStyle::medium, TimeStyle::hoursAndMinutes);
}

}
