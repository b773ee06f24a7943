/*
 * Holds at most one viewer in a padded vertical layout over the table background. setViewer
 * deletes the previous viewer at once and adds the new one to the layout.
 */
#include "PreviewViewerArea.h"

#include "App/VeltoraColors.h"

#include <QPainter>
#include <QVBoxLayout>

PreviewViewerArea::PreviewViewerArea(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("previewViewerArea"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(0);
}

void PreviewViewerArea::setViewer(QWidget *viewer)
{
    if (viewer == m_viewer)
        return;
    // m_viewer is a QPointer, so a viewer already destroyed elsewhere reads as null here and is
    // not deleted twice.
    delete m_viewer;
    m_viewer = viewer;
    if (viewer)
        layout()->addWidget(viewer);
}

void PreviewViewerArea::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), VeltoraColors::tableBackground.resolved(palette()));
}
