/*
 * Builds the footer's zoom group: two symbol buttons driven by the shared zoom actions, with a
 * label between them that shows the level as a percentage. The widget keeps no level of its own.
 * The owner calls setZoomLevel whenever the level changes, while clicks and enabled state stay
 * with the actions.
 */
#include "App/Preview/PreviewZoomControls.h"

#include "App/Preview/PreviewControlActions.h"
#include "App/Preview/PreviewControlTexts.h"
#include "App/VeltoraColors.h"
#include "App/Views/AdaptiveTextColor.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/PlainSymbolButton.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>

namespace {

// Each button takes its label from the action's text and is bound to the action, so triggering and
// enabling pass through the action alone.
PlainSymbolButton *zoomButton(QAction *action, const QString &systemImage, const QString &name, QWidget *parent)
{
    auto *button = new PlainSymbolButton(action->text(), systemImage, 11, VeltoraColors::textSecondary, parent);
    button->setObjectName(name);
    PreviewControlActions::bind(button, action);
    return button;
}

}

PreviewZoomControls::PreviewZoomControls(const PreviewControlActions &actions, QWidget *parent)
    : QWidget(parent)
    , m_zoomOut(zoomButton(actions.zoomOut(), QStringLiteral("minus.magnifyingglass"),
                           QStringLiteral("previewFooter.zoomOut"), this))
    , m_percentage(new QLabel(this))
    , m_zoomIn(zoomButton(actions.zoomIn(), QStringLiteral("plus.magnifyingglass"),
                          QStringLiteral("previewFooter.zoomIn"), this))
{
    setObjectName(QStringLiteral("previewFooter.zoom"));
    // Fixed in both directions, so a footer layout gives the group its size hint and never
    // stretches it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const QString help = QStringLiteral("Pinch, or hold Ctrl and turn the mouse wheel, to zoom.");
    setToolTip(help);
    setAccessibleDescription(help);

    m_percentage->setObjectName(QStringLiteral("previewFooter.zoomPercentage"));
    m_percentage->setTextFormat(Qt::PlainText);
    // The system fonts draw their digits at one width, so the label does not shift as it counts.
    m_percentage->setFont(ControlFonts::systemFont(font(), 10, QFont::Medium));
    m_percentage->setAlignment(Qt::AlignCenter);
    // A fixed label width keeps the zoom-in button from moving as the percentage text grows or
    // shrinks, for example from two digits to three.
    m_percentage->setFixedWidth(percentageWidth);
    AdaptiveTextColor::attach(m_percentage, VeltoraColors::textSecondary);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(m_zoomOut, 0, Qt::AlignVCenter);
    row->addWidget(m_percentage, 0, Qt::AlignVCenter);
    row->addWidget(m_zoomIn, 0, Qt::AlignVCenter);
    // Gives the label a text and an accessible name before any owner calls in, so it is never
    // blank.
    setZoomLevel(1.0);
}

void PreviewZoomControls::setZoomLevel(double zoomLevel)
{
    const QString percentage = PreviewControlTexts::zoomPercentage(zoomLevel);
    m_percentage->setText(percentage);
    // The level goes into the accessible name as well, so a screen reader announces it as a zoom
    // value rather than a bare number.
    m_percentage->setAccessibleName(QStringLiteral("Zoom ") + percentage);
}
