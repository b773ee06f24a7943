#pragma once

#include <QColor>

#include <array>

// The colours of highlights in every viewer. They are fixed, not taken from the palette: the
// viewers show documents on white pages in either appearance, and a term must keep its
// colour from one viewer to the next. Term i takes termColors[i % 6].
namespace PreviewHighlightPalette {

inline constexpr std::size_t termColorCount = 6;

const std::array<QColor, termColorCount> &termColors();
QColor termColor(qsizetype termIndex);
QColor findMatchColor();
QColor activeFindMatchColor();

}
