#include "Store/MailPreviewText.h"

#include "Model/MailMessage.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <QTimeZone>

#include <unicode/udat.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

QString sender(const MailMessage &message)
{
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
    const UDate when = secondsSince1970 * 1000.0;
    const QByteArray localeName = locale.name().toUtf8();
    const QString zoneID = zone.isValid() ? QString::fromUtf8(zone.id()) : QString();
    UErrorCode status = U_ZERO_ERROR;
    // Without a zone of its own, ICU formats in its default zone, which is the system's.
    const std::unique_ptr<UDateFormat, decltype(&udat_close)> format(
        udat_open(UDAT_SHORT, UDAT_MEDIUM, localeName.constData(),
                  zoneID.isEmpty() ? nullptr : reinterpret_cast<const UChar *>(zoneID.utf16()),
                  static_cast<int32_t>(zoneID.size()), nullptr, 0, &status),
        &udat_close);
    if (U_SUCCESS(status)) {
        QString text(64, Qt::Uninitialized);
        int32_t length = udat_format(format.get(), when, reinterpret_cast<UChar *>(text.data()),
                                     static_cast<int32_t>(text.size()), nullptr, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            status = U_ZERO_ERROR;
            text.resize(length);
            length = udat_format(format.get(), when, reinterpret_cast<UChar *>(text.data()),
                                 static_cast<int32_t>(text.size()), nullptr, &status);
        }
        if (U_SUCCESS(status)) {
            text.truncate(length);
            return text;
        }
    }
    // ICU without its locale data still leaves Qt's own short form, which is better than
    // no date at all.
    // Beyond the range of ±100,000,000 days around 1970 no calendar date exists.
    const auto milliseconds = static_cast<qint64>(std::isfinite(when) ? std::clamp(when, -8.64e15, 8.64e15) : 0.0);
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
