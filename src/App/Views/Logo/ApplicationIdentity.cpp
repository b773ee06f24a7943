/*
 * Tells the platform which desktop file names the application and makes the bundled SVG logo the
 * default icon of every window.
 */
#include "App/Views/Logo/ApplicationIdentity.h"

#include "Model/VeltoraResources.h"

#include <QGuiApplication>

namespace ApplicationIdentity {

QIcon windowIcon()
{
    return QIcon(VeltoraResources::path(QStringLiteral("AppIcon"), QStringLiteral("svg")));
}

void apply()
{
    QGuiApplication::setDesktopFileName(QString::fromLatin1(desktopFileName));
    QGuiApplication::setWindowIcon(windowIcon());
}

}
