/*
 * Builds the support mail link and the application-information text that a person can copy. The
 * parameterless appInfo reads the running build's identity through currentIdentity, then formats
 * it with the same code a caller can give any identity.
 */
#include "App/Help/HelpSupport.h"

#include <QSysInfo>

namespace HelpSupport {

QUrl emailUrl()
{
    return QUrl(QStringLiteral("mailto:") + QLatin1String(supportAddress) + QStringLiteral("?subject=Marovi%20support"));
}

AppIdentity currentIdentity()
{
    return {QStringLiteral(MAROVI_VERSION), QStringLiteral(MAROVI_BUILD), QSysInfo::prettyProductName()};
}

QString appInfo(const AppIdentity &identity)
{
    // An empty field, such as a build with no build number, prints "Unknown" instead of leaving
    // "(build )" blank.
    const auto known = [](const QString &value) { return value.isEmpty() ? QStringLiteral("Unknown") : value; };
    return QStringLiteral("Marovi ") + known(identity.version) + QStringLiteral(" (build ") + known(identity.build)
        + QStringLiteral(")\n") + known(identity.system);
}

QString appInfo()
{
    return appInfo(currentIdentity());
}

}
