#pragma once

#include <QColor>
#include <QFont>

// The lengths and type sizes of the views are the design's points: fonts take them as point
// sizes of the application font (as the file-type badges do), lengths as pixels.
namespace ControlFonts {

QFont systemFont(const QFont &base, qreal pointSize, QFont::Weight weight = QFont::Normal);

// A brightness adjustment: the amount (-1 to 1) added to each colour component.
QColor adjustedBrightness(const QColor &color, qreal amount);

}
