/*
 * Measures and paints one checkable filter row of the sidebar. Each rectangle is taken from
 * shapeRect() inset by the constants below: the symbol sits at the left, the count capsule at the
 * right when the count is at least 1, and the title fills the room between them, shortened if it
 * does not fit. The measuring methods always use the demi-bold title font, so a row does not
 * change width when it is selected. capsuleRect, titleRect and shownTitle are worked out again
 * from the present geometry on every paint and tooltip, so the tooltip always matches what is
 * drawn.
 */
#include "App/Views/Sidebar/SidebarRow.h"

#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/SymbolIcon.h"
#include "App/VeltoraColors.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace {

// Pixel sizes used by both the measuring methods (widthFor, sizeHint) and the drawing ones
// (capsuleRect, titleRect, paintEvent), so changing one here moves the measured and the painted
// layout together.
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
    // The row is checkable so that isChecked drives the bold title and the selection fill;
    // nextCheckState below stops a click from flipping it.
    setCheckable(true);
    setAccessibleName(tr("Filter: %1").arg(title));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The title's weight, the colours and the accessible hint all depend on the check, so each
    // toggle refreshes the hint and repaints.
    connect(this, &QAbstractButton::toggled, this, [this] {
        updateHint();
        update();
    });
    // Sets the first hint directly, because toggled is not emitted for the row's starting
    // unchecked state.
    updateHint();
}

void SidebarRow::setCount(qint64 count)
{
    // An unchanged count returns early, so there is no relayout and countChanged fires only on a
    // real change.
    if (count == m_count)
        return;
    m_count = count;
    // sizeHint's width includes the capsule's text, so a new count can change the width the layout
    // should give the row.
    updateGeometry();
    update();
    emit countChanged();
}

QString SidebarRow::countText() const
{
    // Zero or negative gives an empty string, which makes widthFor leave out the capsule; for
    // example 0 gives "" and 42 gives "42".
    return m_count >= 1 ? QString::number(m_count) : QString();
}

// QAbstractButton's default would flip the check on every click; leaving this empty means only
// setChecked changes it.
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
    // The title is 13 points, demi-bold while checked and normal otherwise.
    return ControlFonts::systemFont(font(), 13, isChecked() ? QFont::DemiBold : QFont::Normal);
}

QFont SidebarRow::countFont() const
{
    return ControlFonts::systemFont(font(), 10, QFont::DemiBold);
}

qreal SidebarRow::widthFor(const QString &capsuleText) const
{
    // The title is measured in demi-bold, the checked weight, whichever weight is shown now, so
    // the heavier text still fits after selection.
    const QFontMetricsF title(ControlFonts::systemFont(font(), 13, QFont::DemiBold));
    // For example, with a title advance of 50 the width is 20 + 18 + 9 + 50 + 2 * focusMargin.
    qreal width = 2 * horizontalInset + symbolFrame + spacing + title.horizontalAdvance(text()) + 2 * focusMargin;
    // A capsule adds a gap, its text's advance in the count font and its padding on both sides.
    if (!capsuleText.isEmpty())
        width += spacing + QFontMetricsF(countFont()).horizontalAdvance(capsuleText) + 2 * capsuleHorizontalInset;
    return width;
}

QSize SidebarRow::sizeHint() const
{
    const QFontMetricsF title(ControlFonts::systemFont(font(), 13, QFont::DemiBold));
    // The height is the taller of the title line and the 16-pixel symbol, plus the insets and the
    // focus margins above and below.
    const qreal height = std::max<qreal>(title.height(), symbolSize) + 2 * verticalInset + 2 * focusMargin;
    // Both sizes are rounded up so fractional font advances are never cut off.
    return QSize(int(std::ceil(widthFor(countText()))), int(std::ceil(height)));
}

int SidebarRow::roomyWidth() const
{
    // Measures against a four-character capsule whatever the count is, so the result does not
    // change as counts change.
    return int(std::ceil(widthFor(QStringLiteral("0000"))));
}

QSize SidebarRow::minimumSizeHint() const
{
    // Only the insets and the symbol frame are kept, so the title may shrink to nothing; the
    // height stays that of sizeHint.
    return QSize(2 * horizontalInset + symbolFrame + 2 * focusMargin, sizeHint().height());
}

QRectF SidebarRow::capsuleRect() const
{
    // A null rectangle means no capsule; titleRect and paintEvent both test for it.
    if (m_count < 1)
        return QRectF();
    const QRectF content = shapeRect().adjusted(horizontalInset, verticalInset, -horizontalInset, -verticalInset);
    const QFontMetricsF metrics(countFont());
    const QSizeF size(metrics.horizontalAdvance(countText()) + 2 * capsuleHorizontalInset,
                      metrics.height() + 2 * capsuleVerticalInset);
    // The capsule sits against the content's right edge and is centred vertically.
    return QRectF(content.right() - size.width(), content.center().y() - size.height() / 2, size.width(),
                  size.height());
}

QRectF SidebarRow::titleRect() const
{
    const QRectF content = shapeRect().adjusted(horizontalInset, verticalInset, -horizontalInset, -verticalInset);
    const QRectF capsule = capsuleRect();
    // The title stops one gap short of the capsule, or at the content's right edge when there is
    // no capsule.
    const qreal right = capsule.isNull() ? content.right() : capsule.left() - spacing;
    const qreal left = content.left() + symbolFrame + spacing;
    // The width is clamped at 0 so a very narrow row yields an empty title area rather than a
    // negative width.
    return QRectF(left, content.top(), std::max<qreal>(0, right - left), content.height());
}

QString SidebarRow::shownTitle() const
{
    // Fits the text with the font in use now (normal or demi-bold), the same one paintEvent draws
    // with.
    return ControlFonts::fittedText(titleFont(), text(), titleRect().width());
}

bool SidebarRow::event(QEvent *event)
{
    // A shortened title is read whole on hovering; a whole one needs no tooltip.
    if (event->type() == QEvent::ToolTip) {
        // Shows the full title only when the fitted text differs from it, and hides any tooltip
        // that is showing otherwise.
        if (shownTitle() != text())
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), text(), this);
        else
            QToolTip::hideText();
        // The tooltip event is treated as handled in both cases and is not passed on to
        // StyledButton.
        return true;
    }
    return StyledButton::event(event);
}

void SidebarRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = shapeRect();
    // Only the checked row gets a fill: the accent colour at 20% opacity inside the rounded shape.
    if (isChecked()) {
        QColor selection = VeltoraColors::accent().resolved(palette());
        selection.setAlphaF(0.2f);
        QPainterPath path;
        path.addRoundedRect(shape, cornerRadius, cornerRadius);
        painter.fillPath(path, selection);
    }

    // The symbol and the title share this colour: primary while checked, secondary otherwise.
    const QColor foreground = (isChecked() ? VeltoraColors::textPrimary : VeltoraColors::textSecondary).resolved(palette());
    const QRectF content = shape.adjusted(horizontalInset, verticalInset, -horizontalInset, -verticalInset);
    const qreal centreY = content.center().y();

    // The 16-pixel symbol is centred in its 18-pixel frame, 1 pixel in from the content's left
    // edge, and centred vertically.
    const QRectF symbolRect(content.left() + (symbolFrame - symbolSize) / 2.0, centreY - symbolSize / 2.0, symbolSize,
                            symbolSize);
    // The pixmap is rendered at the screen's device pixel ratio so it stays sharp on high-density
    // displays.
    painter.drawPixmap(symbolRect.topLeft(),
                       SymbolIcon::pixmap(m_systemImage, QSize(symbolSize, symbolSize), foreground, devicePixelRatioF()));

    if (const QRectF capsule = capsuleRect(); !capsule.isNull()) {
        QColor fill = VeltoraColors::textPrimary.resolved(palette());
        fill.setAlphaF(0.1f);
        QPainterPath path;
        // A corner radius of half the height makes the capsule a pill.
        path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        painter.fillPath(path, fill);
        painter.setFont(countFont());
        painter.setPen(VeltoraColors::textSecondary.resolved(palette()));
        painter.drawText(capsule, Qt::AlignCenter, countText());
    }

    painter.setFont(titleFont());
    painter.setPen(foreground);
    painter.drawText(titleRect(), Qt::AlignLeft | Qt::AlignVCenter, shownTitle());

    // The focus ring is drawn last so it lies over the fill and the text.
    paintFocusRing(painter, cornerRadius);
}
