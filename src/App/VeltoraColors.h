#pragma once

#include <QColor>

class QPalette;

// A colour of the application palette with its light and dark variant. The variant drawn
// is the one that matches the appearance of the window it is drawn in, read from that
// window's palette.
struct AdaptiveColor {
    QColor light;
    QColor dark;

    QColor resolved(const QPalette &palette) const;
};

// A palette is dark when its window background is darker than its text. The application
// sets the palette from its own appearance setting (light, dark, or the desktop's colour
// scheme), so this follows that setting without asking it again.
bool isDarkAppearance(const QPalette &palette);

// The fixed colours of the application palette, each fully opaque in both variants.
namespace VeltoraColors {

extern const AdaptiveColor purple;
extern const AdaptiveColor error;
extern const AdaptiveColor info;
extern const AdaptiveColor warning;
extern const AdaptiveColor success;
extern const AdaptiveColor teal;
extern const AdaptiveColor neutralBadge;
extern const AdaptiveColor textPrimary;

}
