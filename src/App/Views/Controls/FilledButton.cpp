/*
 * Paints a button as a rounded body in its fill colour, brightened or darkened through
 * ControlFonts for the resting or pressed state. On the body sits a white, single-line label,
 * shortened to fit the space inside the insets. Each subclass fixes the point size and insets
 * through the protected constructor; the two subclasses also differ in horizontal size policy. The
 * same shownText result drives both painting and the tooltip, so a full-label tooltip appears only
 * when the drawn label is shortened and no tooltip has been set.
 */
#include "App/Views/Controls/FilledButton.h"

#include "App/Views/Controls/ControlFonts.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <cmath>

FilledButton::FilledButton(const QString &text, const QColor &fill, qreal pointSize, int horizontalInset,
                           int verticalInset, QWidget *parent)
    : StyledButton(text, parent)
    , m_fill(fill)
    , m_pointSize(pointSize)
    , m_horizontalInset(horizontalInset)
    , m_verticalInset(verticalInset)
{
}

void FilledButton::setFill(const QColor &fill)
{
    // Returning early on an equal colour keeps fillChanged from firing when nothing changes.
    if (fill == m_fill)
        return;
    m_fill = fill;
    update();
    emit fillChanged();
}

QColor FilledButton::bodyColor() const
{
    return ControlFonts::adjustedBrightness(m_fill, isDown() ? pressedBrightness : restingBrightness);
}

QFont FilledButton::labelFont() const
{
    return ControlFonts::systemFont(font(), m_pointSize, QFont::DemiBold);
}

QSize FilledButton::sizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    // The text's advance plus an inset and a focus margin on each side, rounded up only at the
    // end.
    const qreal width = metrics.horizontalAdvance(text()) + 2 * m_horizontalInset + 2 * focusMargin;
    const qreal height = metrics.height() + 2 * m_verticalInset + 2 * focusMargin;
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

QSize FilledButton::minimumSizeHint() const
{
    // The narrowest width keeps both insets and focus margins with one pixel left for text, so the
    // label can shrink to almost nothing while the body stays whole.
    return QSize(2 * (m_horizontalInset + focusMargin) + 1, sizeHint().height());
}

QRectF FilledButton::labelRect() const
{
    return shapeRect().adjusted(m_horizontalInset, m_verticalInset, -m_horizontalInset, -m_verticalInset);
}

QString FilledButton::shownText() const
{
    // Fitted to the label rectangle at the current width, so the value changes as the button is
    // resized.
    return ControlFonts::fittedText(labelFont(), text(), labelRect().width());
}

bool FilledButton::event(QEvent *event)
{
    // Handled here only when no tooltip is set; setHint sets the tooltip, so a hint is shown by
    // the base class instead.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        if (shownText() != text())
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), text(), this);
        else
            QToolTip::hideText();
        // Returning true marks the tooltip event as handled in both branches.
        return true;
    }
    return StyledButton::event(event);
}

void FilledButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = shapeRect();
    QPainterPath body;
    body.addRoundedRect(shape, cornerRadius, cornerRadius);
    painter.fillPath(body, bodyColor());

    // Set after the body is filled, so the disabled opacity fades only the label.
    painter.setOpacity(isEnabled() ? 1.0 : disabledTextOpacity);
    painter.setFont(labelFont());
    painter.setPen(Qt::white);
    painter.drawText(labelRect(), Qt::AlignCenter | Qt::TextSingleLine, shownText());
    // Drawn last; paintFocusRing resets the opacity to 1 for the ring, so a disabled button's ring
    // does not fade.
    paintFocusRing(painter, cornerRadius);
}

SettingsPrimaryButton::SettingsPrimaryButton(const QString &text, const QColor &fill, QWidget *parent)
    : FilledButton(text, fill, 12, 12, 8, parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

SidebarActionButton::SidebarActionButton(const QString &text, const QColor &fill, QWidget *parent)
    : FilledButton(text, fill, 13, 0, 9, parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}
