/*
 * Formats a moment as a localized time of day with seconds by passing its seconds since the epoch
 * to the localized formatter. When that formatter gives an empty string, it falls back to a fixed
 * 24-hour HH:mm:ss in local time.
 */
#include "App/Views/Console/ConsoleTimeFormat.h"

#include "Model/LocalizedDateText.h"

QString ConsoleTimeFormat::timeText(const QDateTime &moment)
{
    const QString text = moment.isValid()
                             ? LocalizedDateText::text(double(moment.toMSecsSinceEpoch()) / 1000.0,
                                                       LocalizedDateText::DateStyle::none,
                                                       LocalizedDateText::TimeStyle::withSeconds)
                             : QString();
    if (text.isEmpty())
        return moment.toLocalTime().time().toString(QStringLiteral("HH:mm:ss"));
    return text;
}
