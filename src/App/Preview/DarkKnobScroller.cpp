/*
 * Applies one fixed style sheet to both scroll bars of an area. Each bar is 15 pixels thick, with
 * a light track, a rounded translucent dark handle inset by 3 pixels and at least 24 pixels long,
 * and arrow buttons shrunk to nothing.
 */
#include "DarkKnobScroller.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QString>

namespace DarkKnobScroller {

void install(QAbstractScrollArea &area)
{
    const QString scroller = QStringLiteral(
        "QScrollBar { background: rgb(235, 235, 235); border: none; }"
        "QScrollBar:vertical { width: 15px; }"
        "QScrollBar:horizontal { height: 15px; }"
        "QScrollBar::handle { background: rgba(89, 89, 89, 179); border-radius: 4px; margin: 3px; }"
        "QScrollBar::handle:vertical { min-height: 24px; }"
        "QScrollBar::handle:horizontal { min-width: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }");
    // The sheet is set on the bars themselves rather than on the area, so it does not cascade into
    // the area's content widgets.
    area.verticalScrollBar()->setStyleSheet(scroller);
    area.horizontalScrollBar()->setStyleSheet(scroller);
}

}
