/*
 * Converts design point sizes into fonts scaled by the ratio of the base font's size to the
 * 13-point design body.
 */
#include "App/Views/DesignFont.h"

#include <QFontDatabase>

namespace {

constexpr qreal designBodyPoints = 13;

qreal scaled(const QFont &base, qreal designPoints)
{
    // A font sized in pixels reports no point size; then scaling starts from 10. Example: base 11
    // pt, design 12 gives 11 * 12 / 13, about 10.15 pt.
    const qreal body = base.pointSizeF() > 0 ? base.pointSizeF() : 10;
    return body * designPoints / designBodyPoints;
}

}

QFont designFont(const QFont &base, qreal designPoints, QFont::Weight weight)
{
    QFont font = base;
    font.setPointSizeF(scaled(base, designPoints));
    font.setWeight(weight);
    return font;
}

QFont designMonospacedFont(const QFont &base, qreal designPoints)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(scaled(base, designPoints));
    return font;
}
