#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The symbols the views name by the design's symbol names ("doc.text.magnifyingglass"),
// each mapped in one table to a freedesktop icon name, with a bundled monochrome SVG for
// desktops whose icon theme lacks it (and for Xvfb, which has none).
namespace SymbolIcon {

// The theme's icon, else the bundled one; a null icon for a name the table lacks.
QIcon icon(const QString &symbol);
// The freedesktop name the symbol maps to; empty for a name the table lacks.
QString themeName(const QString &symbol);
// The symbol drawn in one colour at the given size (logical pixels).
QPixmap pixmap(const QString &symbol, const QSize &size, const QColor &color, qreal devicePixelRatio);
// The symbol in one colour at the sizes menus and buttons draw it, for a menu item that
// must read on a dark menu as on a light one.
QIcon tinted(const QString &symbol, const QColor &color, qreal devicePixelRatio);

}
