#pragma once

struct AdaptiveColor;
class QWidget;

// Draws a widget's text in one of the application's adaptive colours, resolved against the
// palette of the window it stands in and resolved again whenever that palette changes (the
// appearance switching between light and dark).
namespace AdaptiveTextColor {

void attach(QWidget *widget, const AdaptiveColor &color);

}
