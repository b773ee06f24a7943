/*
 * Builds fonts at design point sizes converted through qtPointSize, fits text to a given width,
 * and shifts a colour's brightness.
 */
#include "App/Views/Controls/ControlFonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>

#include <algorithm>

namespace ControlFonts {

QFont systemFont(const QFont &base, qreal pointSize, QFont::Weight weight)
{
    QFont font(base);
    font.setPointSizeF(qtPointSize(pointSize));
    font.setWeight(weight);
    return font;
}

QFont monospacedSystemFont(qreal pointSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(qtPointSize(pointSize));
    return font;
}

QString fittedText(const QFont &font, const QString &text, qreal width)
{
    const QFontMetricsF metrics(font);
    // The one-pixel allowance keeps text that exceeds the width only through rounding from being
    // elided.
    if (metrics.horizontalAdvance(text) <= width + 1)
        return text;
    return metrics.elidedText(text, Qt::ElideRight, width);
}

QColor adjustedBrightness(const QColor &color, qreal amount)
{
    // Red, green and blue each move by the same amount and are clamped to 0–1, while alpha is
    // kept; for example, 0.9 + 0.2 gives 1.0.
    const auto shifted = [amount](float component) { return std::clamp(component + float(amount), 0.0f, 1.0f); };
    return QColor::fromRgbF(shifted(color.redF()), shifted(color.greenF()), shifted(color.blueF()), color.alphaF());
}

}
