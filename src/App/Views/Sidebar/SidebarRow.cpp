#include "App/Views/Sidebar/SidebarRow.h"

#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/SymbolIcon.h"
#include "App/VeltoraColors.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int horizontalInset = 10;
constexpr int verticalInset = 9;
constexpr int spacing = 9;
constexpr int symbolFrame = 18;
constexpr int symbolSize = 16;
constexpr int capsuleHorizontalInset = 6;
constexpr int capsuleVerticalInset = 2;

}

SidebarRow::SidebarRow(const QString &title, const QString &systemImage, QWidget *parent)
    : StyledButton(title, parent)
    , m_systemImage(systemImage)
{
    setCheckable(true);
    setAccessibleName(tr("Filter: %1").arg(title));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::toggled, this, [this] {
        updateHint();
        update();
    });
    updateHint();
}

void SidebarRow::setCount(qint64 count)
{
    if (count == m_count)
        return;
    m_count = count;
    updateGeometry();
    update();
    emit countChanged();
}

QString SidebarRow::countText() const
{
    return m_count >= 1 ? QString::number(m_count) : QString();
}

void SidebarRow::nextCheckState()
{
    // Choosing a row selects its filter; only choosing another filter clears the row.
}

void SidebarRow::updateHint()
{
    // The hint says how the row answers, without a tooltip over every row.
    const QString hint = isChecked() ? tr("Currently selected") : tr("Tap to filter by %1").arg(text());
    setAccessibleDescription(hint);
}

QFont SidebarRow::titleFont() const
{
    return ControlFonts::systemFont(font(), 13, isChecked() ? QFont::DemiBold : QFont::Normal);
}

QFont SidebarRow::countFont() const
{
    return ControlFonts::systemFont(font(), 10, QFont::DemiBold);
}

QSize SidebarRow::sizeHint() const
{
    const QFontMetricsF title(ControlFonts::systemFont(font(), 13, QFont::DemiBold));
    const QFontMetricsF count(countFont());
    qreal width = 2 * horizontalInset + symbolFrame + spacing + title.horizontalAdvance(text());
    if (m_count >= 1)
        width += spacing + count.horizontalAdvance(countText()) + 2 * capsuleHorizontalInset;
    const qreal height = std::max<qreal>(title.height(), symbolSize) + 2 * verticalInset;
    return QSize(int(std::ceil(width)), int(std::ceil(height))) + QSize(2 * focusMargin, 2 * focusMargin);
}

QSize SidebarRow::minimumSizeHint() const
{
    return QSize(2 * horizontalInset + symbolFrame + 2 * focusMargin, sizeHint().height());
}

void SidebarRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = shapeRect();
    if (isChecked()) {
        QColor selection = VeltoraColors::accent().resolved(palette());
        selection.setAlphaF(0.2f);
        QPainterPath path;
        path.addRoundedRect(shape, cornerRadius, cornerRadius);
        painter.fillPath(path, selection);
    }

    const QColor foreground = (isChecked() ? VeltoraColors::textPrimary : VeltoraColors::textSecondary).resolved(palette());
    const QRectF content = shape.adjusted(horizontalInset, verticalInset, -horizontalInset, -verticalInset);
    const qreal centreY = content.center().y();

    const QRectF symbolRect(content.left() + (symbolFrame - symbolSize) / 2.0, centreY - symbolSize / 2.0, symbolSize,
                            symbolSize);
    painter.drawPixmap(symbolRect.topLeft(),
                       SymbolIcon::pixmap(m_systemImage, QSize(symbolSize, symbolSize), foreground, devicePixelRatioF()));

    qreal right = content.right();
    if (m_count >= 1) {
        const QFontMetricsF metrics(countFont());
        const QString number = countText();
        const QSizeF capsuleSize(metrics.horizontalAdvance(number) + 2 * capsuleHorizontalInset,
                                 metrics.height() + 2 * capsuleVerticalInset);
        const QRectF capsule(right - capsuleSize.width(), centreY - capsuleSize.height() / 2, capsuleSize.width(),
                             capsuleSize.height());
        QColor fill = VeltoraColors::textPrimary.resolved(palette());
        fill.setAlphaF(0.1f);
        QPainterPath path;
        path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        painter.fillPath(path, fill);
        painter.setFont(countFont());
        painter.setPen(VeltoraColors::textSecondary.resolved(palette()));
        painter.drawText(capsule, Qt::AlignCenter, number);
        right = capsule.left() - spacing;
    }

    const qreal titleLeft = content.left() + symbolFrame + spacing;
    const QRectF titleRect(titleLeft, content.top(), std::max<qreal>(0, right - titleLeft), content.height());
    painter.setFont(titleFont());
    painter.setPen(foreground);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                     ControlFonts::fittedText(titleFont(), text(), titleRect.width()));

    paintFocusRing(painter, cornerRadius);
}
