/*
 * Builds ":/veltora/" resource paths and checks them with QFileInfo.
 */
#include "Model/VeltoraResources.h"

#include <QFileInfo>

namespace VeltoraResources {

QString path(const QString &name, const QString &type)
{
    return QStringLiteral(":/veltora/") + name + u'.' + type;
}

bool contains(const QString &name, const QString &type)
{
    // False for a missing resource or a directory.
    return QFileInfo(path(name, type)).isFile();
}

}
