/*
 * Formats an instant with ICU's date formatter in the system locale. The formatter is called
 * twice: first to learn the length, then to fill a string of exactly that size.
 */
#include "Extractors/LocalizedDateText.h"

#include <QByteArray>
#include <QLocale>

#include <unicode/udat.h>

#include <cmath>
#include <memory>

namespace LocalizedDateText {

QString mediumDateShortTime(double secondsSince1970)
{
    if (!std::isfinite(secondsSince1970))
        return QString();
    const QByteArray locale = QLocale::system().name().toLatin1();
    UErrorCode status = U_ZERO_ERROR;
    // The default time zone: TZ, else the system's.
    const std::unique_ptr<UDateFormat, decltype(&udat_close)> format(
        udat_open(UDAT_SHORT, UDAT_MEDIUM, locale.constData(), nullptr, -1, nullptr, -1, &status), &udat_close);
    if (U_FAILURE(status) || !format)
        return QString();
    // UDate counts milliseconds, so 1.5 seconds becomes 1500.
    const UDate milliseconds = secondsSince1970 * 1000.0;
    // With no buffer, ICU reports U_BUFFER_OVERFLOW_ERROR together with the needed length, and
    // that outcome is the expected one.
    const int32_t length = udat_format(format.get(), milliseconds, nullptr, 0, nullptr, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return QString();
    QString text(length, Qt::Uninitialized);
    // Without this reset, the overflow status would make the second call do nothing.
    status = U_ZERO_ERROR;
    // The buffer leaves no room for a terminator, so ICU only warns, and the warning is not a
    // failure.
    udat_format(format.get(), milliseconds, reinterpret_cast<UChar *>(text.data()), length, nullptr, &status);
    if (U_FAILURE(status))
        return QString();
    return text;
}

}
