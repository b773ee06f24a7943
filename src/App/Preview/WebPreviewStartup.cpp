#include "WebPreviewStartup.h"

#include "WebPreviewSchemeHandler.h"

#include <QCoreApplication>
#include <QOpenGLContext>

// Exported by Qt GUI without a public declaration; the engine declares them the same way to
// share its textures with the widgets that show them.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
QT_END_NAMESPACE

namespace WebPreviewStartup {

namespace {

// Owned here from the QApplication's start to its end; created (made real) by prepareEngine.
QOpenGLContext *deferredShareContext = nullptr;

void releaseShareContext()
{
    if (qt_gl_global_share_context() == deferredShareContext)
        qt_gl_set_global_share_context(nullptr);
    delete deferredShareContext;
    deferredShareContext = nullptr;
}

// Runs inside the QApplication constructor, once the platform is up. Start-up routines added
// later run first, so this one precedes the engine's, which creates a context only where none
// is set.
void deferShareContext()
{
    if (qt_gl_global_share_context())
        return;
    deferredShareContext = new QOpenGLContext;
    qt_gl_set_global_share_context(deferredShareContext);
    qAddPostRoutine(releaseShareContext);
}

}

void prepareApplication()
{
    WebPreviewSchemeHandler::registerScheme();
    qAddPreRoutine(deferShareContext);
}

void prepareEngine()
{
    // A platform without OpenGL (offscreen) leaves the context invalid; the engine then draws
    // in software, as it would have with a context of its own.
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    if (deferredShareContext)
        deferredShareContext->create();
}

}
