/*
 * Paints one selectable theme card: a rounded outline, the theme's name beside a round mark, and
 * two miniature window previews drawn from ThemePalette::of for the card's own theme. The
 * constructor names the button and takes its text, hint and tooltip from the static name and
 * description lookups. paintEvent reads the checked state to pick the outline's width and colour
 * and to draw either a filled check or an empty ring. sizeHint and paintEvent share the inset, row
 * spacing and mark constants, so the reported height matches what is drawn.
 */
#include "App/Settings/ThemeCard.h"

#include "App/Views/Controls/ControlFonts.h"
#include "App/Views/Controls/SymbolIcon.h"
#include "App/VeltoraColors.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int inset = 10;
constexpr int rowSpacing = 10;
constexpr int markSide = 14;

void fillRounded(QPainter &painter, const QRectF &rect, qreal radius, const QColor &color)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, color);
}

// Scales the colour's existing alpha instead of replacing it: a colour at alpha 0.5 with opacity
// 0.4 ends at 0.2.
QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

}

ThemeCard::ThemeCard(AppTheme theme, AppPreferences &preferences, QWidget *parent)
    : StyledButton(displayName(theme), parent)
    , m_theme(theme)
    , m_preferences(preferences)
{
    setObjectName(QStringLiteral("appearance.theme.") + toString(theme));
    setCheckable(true);
    setAccessibleName(displayName(theme));
    setHint(description(theme));
    setToolTip(description(theme));
    // The card widens with its layout but keeps the height from sizeHint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString ThemeCard::displayName(AppTheme theme)
{
    switch (theme) {
    case AppTheme::atlas:
        return tr("Atlas Blue");
    case AppTheme::ember:
        return tr("Ember Gold");
    case AppTheme::grove:
        return tr("Grove Green");
    case AppTheme::graphite:
        return tr("Graphite");
    }
    // Reached only for a value outside the four enumerators, which gets an empty name.
    return {};
}

QString ThemeCard::description(AppTheme theme)
{
    switch (theme) {
    case AppTheme::atlas:
        return tr("Classic blue, bright and crisp");
    case AppTheme::ember:
        return tr("Warm gold and slate accents");
    case AppTheme::grove:
        return tr("Calm green with softer contrast");
    case AppTheme::graphite:
        return tr("Refined monochrome steel");
    }
    return {};
}

QSize ThemeCard::sizeHint() const
{
    const QFontMetricsF metrics(ControlFonts::systemFont(font(), 13, QFont::Medium));
    // The name row is at least as tall as the mark: a font 16.4 pixels high gives 17, and a card
    // height of 2·10 + 17 + 10 + 69 = 116 before the focus margins.
    const int nameRow = std::max(int(std::ceil(metrics.height())), markSide);
    return QSize(240, 2 * inset + nameRow + rowSpacing + swatchHeight) + QSize(2 * focusMargin, 2 * focusMargin);
}

QSize ThemeCard::minimumSizeHint() const
{
    // Room for both insets, two swatches of 40 pixels and the 6-pixel gap, which is 106 plus the
    // focus margins; the height stays that of sizeHint.
    return {2 * inset + 2 * 40 + 6 + 2 * focusMargin, sizeHint().height()};
}

void ThemeCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = shapeRect();
    const bool selected = isChecked();
    // The outline takes the accent from the stored preferences, resolved against this palette, not
    // from the card's own theme.
    const QColor accent = VeltoraColors::accent(m_preferences).resolved(palette());

    QPainterPath outline;
    const qreal stroke = selected ? 2 : 1;
    // The body is inset by half the pen width so the stroke lies inside the card: a selected
    // card's 2-pixel stroke moves each edge in by 1.
    const QRectF body = card.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    outline.addRoundedRect(body, cornerRadius, cornerRadius);
    painter.fillPath(outline, VeltoraColors::subtleBackground.resolved(palette()));
    painter.setPen(QPen(selected ? accent : VeltoraColors::strokeSoft.resolved(palette()), stroke));
    painter.drawPath(outline);

    const QRectF content = card.adjusted(inset, inset, -inset, -inset);
    const QFont nameFont = ControlFonts::systemFont(font(), 13, QFont::Medium);
    const QFontMetricsF metrics(nameFont);
    const qreal nameRow = std::max(metrics.height(), qreal(markSide));
    painter.setFont(nameFont);
    painter.setPen(VeltoraColors::textPrimary.resolved(palette()));
    // The name leaves room at the right for the 14-pixel mark and a 4-pixel gap, and its text is
    // fitted to that width.
    const QRectF nameRect(content.left(), content.top(), content.width() - markSide - 4, nameRow);
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                     ControlFonts::fittedText(nameFont, text(), nameRect.width()));
    // The mark is centred in the name row: in a 17-pixel row it starts 1.5 pixels below the
    // content top.
    const QRectF mark(content.right() - markSide, content.top() + (nameRow - markSide) / 2, markSide, markSide);
    if (selected) {
        painter.drawPixmap(mark.toRect(), SymbolIcon::pixmap(QStringLiteral("checkmark.circle.fill"),
                                                             QSize(markSide, markSide), accent, devicePixelRatioF()));
    } else {
        painter.setPen(QPen(withOpacity(palette().color(QPalette::PlaceholderText), 0.4), 1.2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(mark.adjusted(1, 1, -1, -1));
    }

    const qreal swatchTop = content.top() + nameRow + rowSpacing;
    // The two swatches share the content width with a 6-pixel gap: content 200 pixels wide gives
    // swatches 97 pixels wide.
    const qreal swatchWidth = (content.width() - 6) / 2;
    paintSwatch(painter, QRectF(content.left(), swatchTop, swatchWidth, swatchHeight), true);
    paintSwatch(painter, QRectF(content.left() + swatchWidth + 6, swatchTop, swatchWidth, swatchHeight), false);

    paintFocusRing(painter, cornerRadius);
}

void ThemeCard::paintSwatch(QPainter &painter, const QRectF &frame, bool light) const
{
    const ThemePalette colours = ThemePalette::of(m_theme);
    const QColor accent = light ? colours.accentLight : colours.accentDark;
    const QColor sidebar = light ? colours.sidebarSelectedLight : colours.sidebarSelectedDark;
    const QColor sidebarText = light ? colours.sidebarSelectedTextLight : colours.sidebarSelectedTextDark;
    // A near-white window for the light swatch, a near-black one for the dark.
    const QColor window = QColor::fromRgbF(light ? 0.97f : 0.14f, light ? 0.97f : 0.14f, light ? 0.97f : 0.14f);

    QPainterPath shape;
    shape.addRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(shape, window);
    painter.setPen(QPen(VeltoraColors::strokeSoft.resolved(palette()), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);

    // Inside an 8-pixel inset every element sits at fixed pixel offsets; only the accent bar
    // stretches with the swatch width.
    const QRectF content = frame.adjusted(8, 8, -8, -8);
    painter.setPen(Qt::NoPen);
    const QColor controls[] = {QColor(255, 95, 87), QColor(254, 188, 46), QColor(40, 200, 64)};
    // Three 5-pixel dots at 9-pixel steps, in the colours of the controls array.
    for (int index = 0; index < 3; ++index) {
        painter.setBrush(withOpacity(controls[index], 0.85));
        painter.drawEllipse(QRectF(content.left() + index * 9, content.top(), 5, 5));
    }
    fillRounded(painter, QRectF(content.left(), content.top() + 11, content.width(), 10), 5, accent);

    // The body starts 27 pixels down, 6 below the accent bar, which ends at 21.
    const qreal bodyTop = content.top() + 27;
    fillRounded(painter, QRectF(content.left(), bodyTop, 30, 26), 5, sidebar);
    painter.fillRect(QRectF(content.left() + 7, bodyTop + 12, 16, 2), withOpacity(sidebarText, 0.55));
    const qreal linesLeft = content.left() + 36;
    // The two 4-pixel lines, 8 pixels apart, span 12 pixels, so starting them (26 − 12) / 2 = 7
    // below the body top centres them beside the 26-pixel sidebar block.
    const qreal linesTop = bodyTop + (26 - 12) / 2.0;
    fillRounded(painter, QRectF(linesLeft, linesTop, 38, 4), 3, withOpacity(sidebarText, 0.8));
    fillRounded(painter, QRectF(linesLeft, linesTop + 8, 22, 4), 3, withOpacity(accent, 0.78));

    painter.setFont(ControlFonts::systemFont(font(), 9, QFont::Bold));
    painter.setPen(light ? QColor::fromRgbF(0, 0, 0, 0.65f) : QColor::fromRgbF(1, 1, 1, 0.65f));
    // The Light or Dark label sits at the top right, 6 pixels in from the swatch's right edge.
    const QRectF label(frame.left(), frame.top() + 4, frame.width() - 6, 14);
    painter.drawText(label, Qt::AlignRight | Qt::AlignTop, light ? tr("Light") : tr("Dark"));
}
