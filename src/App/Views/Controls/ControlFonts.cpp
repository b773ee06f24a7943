#include "App/Views/Controls/ControlFonts.h"

#include <algorithm>

namespace ControlFonts {

QFont systemFont(const QFont &base, qreal pointSize, QFont::Weight weight)
{
    QFont font(base);
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}

QColor adjustedBrightness(const QColor &color, qreal amount)
{
    const auto shifted = [amount](float component) { return std::clamp(component + float(amount), 0.0f, 1.0f); };
    return QColor::fromRgbF(shifted(color.redF()), shifted(color.greenF()), shifted(color.blueF()), color.alphaF());
}

}
