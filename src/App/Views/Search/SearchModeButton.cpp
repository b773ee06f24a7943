/*
 * Paints a mode button whose content is, left to right, an inset, the mode's symbol, spacing, the
 * title, spacing, a chevron and an inset. sizeHint adds up the same constants that paintEvent
 * steps through, so the two must change together. setMode changes text and accessible name, then
 * asks the layout to resize for the new title width.
 */
#include "App/Views/Search/SearchModeButton.h"

#include "App/VeltoraColors.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/SymbolIcon.h"
#include "App/Views/Search/SearchModeLabels.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Layout constants shared by sizeHint and paintEvent.
constexpr int horizontalInset = 8;
constexpr int verticalInset = 5;
constexpr int spacing = 5;
constexpr int symbolSide = 11;
constexpr int chevronSide = 9;
constexpr qreal cornerRadius = 6;

}

SearchModeButton::SearchModeButton(QWidget *parent)
    : QToolButton(parent)
{
    setObjectName(QStringLiteral("searchModeMenu"));
    setPopupMode(QToolButton::InstantPopup);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Search mode"));
    // Gives the button its text and accessible name before any mode is set from outside.
    setMode(SearchMode::boolean);
}

void SearchModeButton::setMode(SearchMode mode)
{
    m_mode = mode;
    setText(SearchModeLabels::title(mode));
    setAccessibleName(QStringLiteral("Search mode: ") + text());
    // Titles differ in width, so the layout must be asked for a new size.
    updateGeometry();
    update();
}

QFont SearchModeButton::titleFont() const
{
    return ControlFonts::systemFont(font(), 11, QFont::DemiBold);
}

// Width is 8 + 11 + 5 + title + 5 + 9 + 8, that is title + 46; height is the larger of font height
// and 11, plus 10. A 14-pixel font gives a height of 24.
QSize SearchModeButton::sizeHint() const
{
    const QFontMetrics metrics(titleFont());
    return {horizontalInset + symbolSide + spacing + metrics.horizontalAdvance(text()) + spacing + chevronSide
                + horizontalInset,
            std::max(metrics.height(), symbolSide) + 2 * verticalInset};
}

void SearchModeButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &palette = this->palette();
    QPainterPath body;
    body.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(body, VeltoraColors::controlBackground.resolved(palette));

    const QColor ink = VeltoraColors::textHeading.resolved(palette);
    const qreal dpr = devicePixelRatioF();
    int x = horizontalInset;
    painter.drawPixmap(QPoint(x, (height() - symbolSide) / 2),
                       SymbolIcon::pixmap(SearchModeLabels::symbol(m_mode), QSize(symbolSide, symbolSide), ink, dpr));
    x += symbolSide + spacing;
    painter.setFont(titleFont());
    painter.setPen(ink);
    // Measured with the same font as sizeHint, so the chevron lands against the right inset.
    const int titleWidth = QFontMetrics(titleFont()).horizontalAdvance(text());
    painter.drawText(QRect(x, 0, titleWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += titleWidth + spacing;
    painter.drawPixmap(QPoint(x, (height() - chevronSide) / 2),
                       SymbolIcon::pixmap(QStringLiteral("chevron.down"), QSize(chevronSide, chevronSide), ink, dpr));

    if (hasFocus()) {
        painter.setPen(QPen(palette.color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        // Inset one pixel so the 2-pixel pen stays inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), cornerRadius, cornerRadius);
    }
}
