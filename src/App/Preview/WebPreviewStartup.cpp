#include "WebPreviewStartup.h"

#include "WebPreviewSchemeHandler.h"

#include <QCoreApplication>

namespace WebPreviewStartup {

void prepareApplication()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    WebPreviewSchemeHandler::registerScheme();
}

}
