#pragma once

#include <QColor>
#include <QFont>
#include <QString>

// The lengths and type sizes of the views are the design's points: fonts take them as point
// sizes of the application font (as the file-type badges do), lengths as pixels.
namespace ControlFonts {

QFont systemFont(const QFont &base, qreal pointSize, QFont::Weight weight = QFont::Normal);
// The system's fixed-pitch font at the point size.
QFont monospacedSystemFont(qreal pointSize);

// The text as it fits on one line of the given width: whole when it fits (to within the
// rounding of the width), else elided at its end.
QString fittedText(const QFont &font, const QString &text, qreal width);

// A brightness adjustment: the amount (-1 to 1) added to each colour component.
QColor adjustedBrightness(const QColor &color, qreal amount);

}
