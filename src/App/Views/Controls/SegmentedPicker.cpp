#include "App/Views/Controls/SegmentedPicker.h"

#include "App/VeltoraColors.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr int horizontalPadding = 12;
constexpr int verticalPadding = 4;

}

SegmentButton::SegmentButton(const QString &text, QWidget *parent)
    : QToolButton(parent)
{
    setText(text);
    setCheckable(true);
    // Reached by Tab, not by a click: a click leaves the keyboard focus where it was, so the
    // ring shows only where the keyboard is.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover, true);
}

QSize SegmentButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + 2 * horizontalPadding,
                 int(std::ceil(metrics.height())) + 2 * verticalPadding);
}

QSize SegmentButton::minimumSizeHint() const
{
    return QSize(2 * horizontalPadding, sizeHint().height());
}

void SegmentButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath pill;
    pill.addRoundedRect(shape, cornerRadius, cornerRadius);
    const bool chosen = isChecked();
    // The theme's accent for the appearance: its deep member under white text in light, its
    // bright member under dark text in dark, where the deep one would sink into the track.
    const bool dark = isDarkAppearance(palette());
    const QColor chosenInk = dark ? VeltoraColors::textPrimary.light : QColor(Qt::white);
    if (chosen)
        painter.fillPath(pill, VeltoraColors::accent().resolved(palette()));
    else if (isDown() || underMouse())
        painter.fillPath(pill, VeltoraColors::strokeSoft.resolved(palette()));

    if (hasFocus()) {
        // On the chosen pill the selection colour would hardly show: the ring takes its ink.
        painter.setPen(QPen(chosen ? chosenInk : palette().color(QPalette::Active, QPalette::Highlight), 1.5));
        painter.drawRoundedRect(shape.adjusted(1.5, 1.5, -1.5, -1.5), cornerRadius - 1, cornerRadius - 1);
    }

    QFont label = font();
    label.setWeight(chosen ? QFont::DemiBold : QFont::Normal);
    painter.setFont(label);
    painter.setPen(chosen ? chosenInk : VeltoraColors::textPrimary.resolved(palette()));
    if (!isEnabled())
        painter.setOpacity(0.45);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine,
                     QFontMetricsF(label).elidedText(text(), Qt::ElideRight, width() - horizontalPadding));
}

SegmentedPicker::SegmentedPicker(QWidget *parent)
    : QWidget(parent)
    , m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(trackInset, trackInset, trackInset, trackInset);
    m_row->setSpacing(2);
}

SegmentButton *SegmentedPicker::addSegment(const QString &text)
{
    auto *segment = new SegmentButton(text, this);
    segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_row->addWidget(segment);
    return segment;
}

void SegmentedPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(track, VeltoraColors::controlBackground.resolved(palette()));
    painter.setPen(QPen(VeltoraColors::strokeStrong.resolved(palette()), 1));
    painter.drawPath(track);
}
