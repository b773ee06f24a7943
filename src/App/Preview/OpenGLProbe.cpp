/*
 * Decides once per process whether a web view's window can be composed: either Qt Quick reports
 * its software backend, or an OpenGL context can be created and made current on an offscreen
 * surface.
 */
#include "OpenGLProbe.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QQuickRenderControl>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace OpenGLProbe {

namespace {

// The same window a web view's Qt Quick widget draws into, asked how it draws.
bool quickDrawsInSoftware()
{
    QQuickRenderControl control;
    QQuickWindow window(&control);
    const QSGRendererInterface *renderer = window.rendererInterface();
    return renderer && renderer->graphicsApi() == QSGRendererInterface::Software;
}

bool contextCanBeMadeCurrent()
{
    QOpenGLContext context;
    if (!context.create())
        return false;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return false;
    context.doneCurrent();
    return true;
}

}

bool pageWindowsComposable()
{
    // The || short-circuits, so no OpenGL context is tried where Qt Quick draws in software; the
    // static keeps the first answer.
    static const bool composable = quickDrawsInSoftware() || contextCanBeMadeCurrent();
    return composable;
}

}
