#pragma once

#include <QString>

class QLocale;
class QTimeZone;
struct MailMessage;

// The plain text that the preview shows for a cached message of the retired mail feature.
namespace MailPreviewText {

// One line each for "From: ", "To: " (only with recipients), "Subject: " ("(No subject)"
// for an empty one), "Date: " (the received time) and "Folder: ", then an empty line and
// the body, or the service's preview of it when the body is empty.
QString render(const MailMessage &message, const QLocale &locale, const QTimeZone &zone);

// The instant (seconds since 1970) in the locale's medium date style and short time style,
// as the zone's wall-clock time.
QString dateText(double secondsSince1970, const QLocale &locale, const QTimeZone &zone);

}
