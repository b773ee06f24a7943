/*
 * Keeps the highlight colours in function-local statics, so each is built once on its first call
 * and then returned from the same storage.
 */
#include "PreviewHighlightPalette.h"

namespace PreviewHighlightPalette {

namespace {

// alpha runs from 0 to 1 and is narrowed to float for setAlphaF.
QColor translucent(int red, int green, int blue, double alpha)
{
    QColor color(red, green, blue);
    color.setAlphaF(float(alpha));
    return color;
}

}

const std::array<QColor, termColorCount> &termColors()
{
    static const std::array<QColor, termColorCount> colors {
        translucent(255, 204, 0, 0.30),   // yellow
        translucent(0, 199, 190, 0.28),   // mint
        translucent(255, 45, 85, 0.25),   // pink
        translucent(48, 176, 199, 0.25),  // teal
        translucent(175, 82, 222, 0.22),  // purple
        translucent(52, 199, 89, 0.22),   // green
    };
    return colors;
}

QColor termColor(qsizetype termIndex)
{
    const auto count = qsizetype(termColorCount);
    // The double modulo keeps any index in range, negative ones too: -1 gives ((-1 % 6) + 6) % 6 =
    // 5, and 7 gives 1.
    return termColors()[std::size_t(((termIndex % count) + count) % count)];
}

QColor findMatchColor()
{
    static const QColor color = translucent(255, 204, 0, 0.34);
    return color;
}

QColor activeFindMatchColor()
{
    // The active match is more opaque (0.52 against 0.34) and more orange than the other find
    // matches, so it stands apart from them.
    static const QColor color = translucent(255, 149, 0, 0.52);
    return color;
}

}
