#pragma once

struct AdaptiveColor;
class QColor;
class QStyleOptionViewItem;

// The colour of text and marks in a result-table cell: the palette's selected-text colour
// while the cell's row is selected in an active view, so everything in that row stays
// readable on the selection; the given colour everywhere else.
namespace TableCellForeground {

QColor resolved(const AdaptiveColor &color, const QStyleOptionViewItem &option);

}
