/*
 * Chooses one table cell's foreground colour from the style option's state and palette.
 */
#include "App/Views/Controls/TableCellForeground.h"

#include "App/VeltoraColors.h"

#include <QStyleOptionViewItem>

namespace TableCellForeground {

QColor resolved(const AdaptiveColor &color, const QStyleOptionViewItem &option)
{
    // Selection alone is not enough: a selected row in an inactive view keeps the adaptive colour,
    // resolved against the option's palette.
    const bool emphasized = option.state.testFlag(QStyle::State_Selected) && option.state.testFlag(QStyle::State_Active);
    if (emphasized)
        return option.palette.color(QPalette::Active, QPalette::HighlightedText);
    return color.resolved(option.palette);
}

}
