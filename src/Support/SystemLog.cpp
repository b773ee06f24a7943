/*
 * Logs the prefixed message as UTF-8 through "%s", so any percent signs in it stay literal.
 */
#include "Support/SystemLog.h"

#include <QByteArray>
#include <QString>

#include <syslog.h>

void writeSystemLog(const QString &message)
{
    const QByteArray line = (QLatin1String("[Marovi] ") + message).toUtf8();
    ::syslog(LOG_USER | LOG_NOTICE, "%s", line.constData());
}
