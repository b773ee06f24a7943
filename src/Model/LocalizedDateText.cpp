#include "Model/LocalizedDateText.h"

#include <QByteArray>
#include <QHash>

#include <unicode/udat.h>

#include <cmath>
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
    case DateStyle::numeric:
        return UDAT_SHORT;
    case DateStyle::medium:
        return UDAT_MEDIUM;
    case DateStyle::wide:
        return UDAT_LONG;
    }
    return UDAT_MEDIUM;
}

// A table cell asks for its date at every repaint; opening a format costs far more than
// using one. A format serves one thread at a time, so each thread keeps its own.
UDateFormat *format(DateStyle date, TimeStyle time, const QLocale &locale, const QTimeZone &zone)
{
    thread_local QHash<QString, std::shared_ptr<UDateFormat>> opened;
    const QString zoneID = zone.isValid() ? QString::fromUtf8(zone.id()) : QString();
    const QString key = locale.name() + u'|' + zoneID + u'|' + QString::number(int(date)) + u'|'
                        + QString::number(int(time));
    if (const auto found = opened.constFind(key); found != opened.constEnd())
        return found->get();

    const QByteArray localeName = locale.name().toUtf8();
    UErrorCode status = U_ZERO_ERROR;
    Format made(udat_open(time == TimeStyle::none ? UDAT_NONE : UDAT_SHORT, icuStyle(date), localeName.constData(),
                          zoneID.isEmpty() ? nullptr : reinterpret_cast<const UChar *>(zoneID.utf16()),
                          zoneID.isEmpty() ? 0 : int32_t(zoneID.size()), nullptr, 0, &status));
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
    UDateFormat *formatter = format(date, time, locale, zone);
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
