#include "WebPageWindow.h"

#include "WebPreviewAvailability.h"

#include <QQuickWidget>

void WebPageWindow::prepare(QWidget &window)
{
    if (!WebPreviewAvailability::pagesAllowed())
        return;
    // The kind of widget the engine's own view draws with: a texture child makes the window's
    // native window the OpenGL kind when it is created. Hidden, it draws nothing and starts no
    // scene graph; Qt keeps the window's composition even after the child goes, but it stays
    // so that this does not rest on that.
    auto *textureChild = new QQuickWidget(&window);
    textureChild->setObjectName(QStringLiteral("webPageWindow.textureChild"));
    textureChild->setFocusPolicy(Qt::NoFocus);
    textureChild->hide();
}
