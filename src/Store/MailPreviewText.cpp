/*
 * Formats a cached mail message as the preview's plain text. The sender becomes "Name <address>"
 * when both parts are known. The date goes through LocalizedDateText and falls back to Qt's short
 * locale form when that yields nothing.
 */
#include "Store/MailPreviewText.h"

#include "Model/LocalizedDateText.h"
#include "Model/MailMessage.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace {

QString sender(const MailMessage &message)
{
    // With one part missing, the other stands alone, so no empty name or empty angle brackets
    // appear; both empty give an empty sender.
    if (message.senderName.isEmpty())
        return message.senderAddress;
    if (message.senderAddress.isEmpty())
        return message.senderName;
    return message.senderName + QStringLiteral(" <") + message.senderAddress + u'>';
}

} // namespace

namespace MailPreviewText {

QString dateText(double secondsSince1970, const QLocale &locale, const QTimeZone &zone)
{
    const QString text = LocalizedDateText::text(secondsSince1970, LocalizedDateText::DateStyle::medium,
                                                 LocalizedDateText::TimeStyle::hoursAndMinutes, locale, zone);
    if (!text.isEmpty())
        return text;
    // Seconds become the milliseconds Qt takes: 1.5 s is 1500 ms. 8.64e15 ms is 100,000,000 days
    // of 86,400,000 ms each. NaN and the infinities fall to 0, the start of 1970.
    const double when = secondsSince1970 * 1000.0;
    // ICU without its locale data still leaves Qt's own short form, which is better than
    // no date at all.
    // Beyond the range of ±100,000,000 days around 1970 no calendar date exists.
    const auto milliseconds = static_cast<qint64>(std::isfinite(when) ? std::clamp(when, -8.64e15, 8.64e15) : 0.0);
    // An invalid zone falls back to the overload without a zone, which gives local time.
    return locale.toString(zone.isValid() ? QDateTime::fromMSecsSinceEpoch(milliseconds, zone)
                                          : QDateTime::fromMSecsSinceEpoch(milliseconds),
                           QLocale::ShortFormat);
}

QString render(const MailMessage &message, const QLocale &locale, const QTimeZone &zone)
{
    QStringList lines{QStringLiteral("From: ") + sender(message)};
    if (!message.recipientAddresses.isEmpty())
        lines.append(QStringLiteral("To: ") + message.recipientAddresses);
    lines.append(QStringLiteral("Subject: ")
                 + (message.subject.isEmpty() ? QStringLiteral("(No subject)") : message.subject));
    lines.append(QStringLiteral("Date: ") + dateText(message.receivedAt, locale, zone));
    lines.append(QStringLiteral("Folder: ") + message.folderName);
    lines.append(QString());
    lines.append(message.bodyContent.isEmpty() ? message.bodyPreview : message.bodyContent);
    return lines.join(u'\n');
}

}
