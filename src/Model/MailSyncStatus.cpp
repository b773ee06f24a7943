/*
 * Converts MailSyncStatus to and from the lower-case texts kept in the mail tables and JSON, one
 * fixed word per state.
 */
#include "Model/MailSyncStatus.h"

QString toString(MailSyncStatus status)
{
    switch (status) {
    case MailSyncStatus::active:
        return QStringLiteral("active");
    case MailSyncStatus::syncing:
        return QStringLiteral("syncing");
    case MailSyncStatus::paused:
        return QStringLiteral("paused");
    case MailSyncStatus::error:
        return QStringLiteral("error");
    }
    // Reached only by a value outside the four states.
    Q_UNREACHABLE();
    return QString();
}

template<>
std::optional<MailSyncStatus> fromString<MailSyncStatus>(QStringView text)
{
    if (text == u"active")
        return MailSyncStatus::active;
    if (text == u"syncing")
        return MailSyncStatus::syncing;
    if (text == u"paused")
        return MailSyncStatus::paused;
    if (text == u"error")
        return MailSyncStatus::error;
    // Other text, including other case, gives no state.
    return std::nullopt;
}
