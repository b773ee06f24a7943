#pragma once

#include <QColor>
#include <QFont>
#include <QString>

// The lengths and type sizes of the views are the design's points, where a point is a pixel
// at the standard resolution: lengths are taken as pixels, and type sizes through
// qtPointSize(), so text keeps its proportion to the lengths it is laid out in.
namespace ControlFonts {

// Qt's point is 1/72 inch, a third larger than a design point on a 96 DPI screen; a desktop
// set to a higher font resolution still enlarges the text.
constexpr qreal qtPointSize(qreal designPoints) { return designPoints * 72.0 / 96.0; }

QFont systemFont(const QFont &base, qreal pointSize, QFont::Weight weight = QFont::Normal);
// The system's fixed-pitch font at the point size.
QFont monospacedSystemFont(qreal pointSize);

// The text as it fits on one line of the given width: whole when it fits (to within the
// rounding of the width), else elided at its end.
QString fittedText(const QFont &font, const QString &text, qreal width);

// A brightness adjustment: the amount (-1 to 1) added to each colour component.
QColor adjustedBrightness(const QColor &color, qreal amount);

}
