#pragma once

#include <QColor>
#include <QPalette>

class AppPreferences;

// A colour of the application palette with its light and dark variant. The variant drawn
// is the one that matches the appearance of the window it is drawn in, read from that
// window's palette. A light variant given as a palette role takes that role's colour from
// the same palette (the platform's window background, for one).
struct AdaptiveColor {
    QColor light;
    QColor dark;
    QPalette::ColorRole lightRole = QPalette::NoRole;

    QColor resolved(const QPalette &palette) const;
};

// A palette is dark when its window background is darker than its text. The application
// sets the palette from its own appearance setting (light, dark, or the desktop's colour
// scheme), so this follows that setting without asking it again.
bool isDarkAppearance(const QPalette &palette);

// The fixed colours of the application palette. They never depend on the colour theme.
namespace VeltoraColors {

extern const AdaptiveColor textPrimary;
extern const AdaptiveColor textSecondary;
extern const AdaptiveColor textHeading;
extern const AdaptiveColor warning;
extern const AdaptiveColor error;
extern const AdaptiveColor success;
extern const AdaptiveColor info;
extern const AdaptiveColor purple;
extern const AdaptiveColor teal;
extern const AdaptiveColor neutralBadge;
extern const AdaptiveColor subtleBackground;
extern const AdaptiveColor chromeBackground;
extern const AdaptiveColor chromeForegroundPrimary;
extern const AdaptiveColor chromeForegroundSecondary;
extern const AdaptiveColor chromeForegroundMuted;
extern const AdaptiveColor canvasBackground;
extern const AdaptiveColor panelMutedBackground;
extern const AdaptiveColor sidebarGradientTop;
extern const AdaptiveColor sidebarGradientBottom;
extern const AdaptiveColor searchFieldBackground;
extern const AdaptiveColor controlBackground;
extern const AdaptiveColor inputBackground;
extern const AdaptiveColor elevatedCardBackground;
extern const AdaptiveColor infoBannerBackground;
extern const AdaptiveColor toastBackground;
extern const AdaptiveColor footerBackground;
extern const AdaptiveColor tableBackground;
extern const AdaptiveColor strokeSoft;
extern const AdaptiveColor strokeStrong;

// The colours of the current colour theme ("veltora.theme"), read from the settings at
// every call. A colour keeps the theme it was taken with: a view that takes it again
// after a change of theme draws the new theme.
AdaptiveColor accent(const AppPreferences &preferences);
AdaptiveColor accentStrip(const AppPreferences &preferences);
AdaptiveColor textLink(const AppPreferences &preferences);
AdaptiveColor settingsGradientTop(const AppPreferences &preferences);
AdaptiveColor settingsGradientBottom(const AppPreferences &preferences);
// The same from the application's own settings store.
AdaptiveColor accent();
AdaptiveColor accentStrip();
AdaptiveColor textLink();
AdaptiveColor settingsGradientTop();
AdaptiveColor settingsGradientBottom();

}
