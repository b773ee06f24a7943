#include "App/Views/Console/ConsoleTimeFormat.h"

#include <unicode/udat.h>
#include <unicode/uloc.h>

#include <memory>

namespace {

struct FormatCloser {
    void operator()(UDateFormat *format) const { udat_close(format); }
};

UDateFormat *mediumTimeFormat()
{
    // Made once: the locale and zone of a running application do not change.
    static const std::unique_ptr<UDateFormat, FormatCloser> format = [] {
        UErrorCode status = U_ZERO_ERROR;
        UDateFormat *made = udat_open(UDAT_MEDIUM, UDAT_NONE, uloc_getDefault(), nullptr, -1, nullptr, -1, &status);
        return std::unique_ptr<UDateFormat, FormatCloser>(U_SUCCESS(status) ? made : nullptr);
    }();
    return format.get();
}

}

QString ConsoleTimeFormat::timeText(const QDateTime &moment)
{
    UDateFormat *format = mediumTimeFormat();
    if (!format || !moment.isValid())
        return moment.toLocalTime().time().toString(QStringLiteral("HH:mm:ss"));
    UChar buffer[64];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        udat_format(format, UDate(moment.toMSecsSinceEpoch()), buffer, int32_t(std::size(buffer)), nullptr, &status);
    if (U_FAILURE(status))
        return moment.toLocalTime().time().toString(QStringLiteral("HH:mm:ss"));
    return QString(reinterpret_cast<const QChar *>(buffer), length);
}
