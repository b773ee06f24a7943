/*
 * Defines the application's adaptive colours, each a light and a dark variant.
 * AdaptiveColor::resolved picks one by comparing the palette's window and text lightness. Most
 * colours are fixed values built from RGB fractions. Accent, link and settings-gradient colours
 * are read from the theme palette of the chosen theme, and their no-argument forms use the default
 * preferences.
 */
#include "App/VeltoraColors.h"

#include "App/AppTheme.h"
#include "Model/AppPreferences.h"

namespace {

// Two opaque colours from 0 to 1 fractions; the AdaptiveColor's third member keeps its default.
AdaptiveColor adaptive(float lightRed, float lightGreen, float lightBlue, float darkRed, float darkGreen, float darkBlue)
{
    return {QColor::fromRgbF(lightRed, lightGreen, lightBlue), QColor::fromRgbF(darkRed, darkGreen, darkBlue)};
}

// Only the alpha changes: withAlpha(Qt::black, 0.10f) is black at 10% opacity.
QColor withAlpha(Qt::GlobalColor color, float alpha)
{
    QColor result(color);
    result.setAlphaF(alpha);
    return result;
}

QColor rgba(float red, float green, float blue, float alpha)
{
    return QColor::fromRgbF(red, green, blue, alpha);
}

// The member pointers choose which light/dark pair to read. The palette is recomputed from the
// current theme on every call, so a theme change shows in the next call.
AdaptiveColor fromPalette(QColor ThemePalette::*light, QColor ThemePalette::*dark, const AppPreferences &preferences)
{
    const ThemePalette palette = ThemePalette::of(AppThemeSettings::currentTheme(preferences));
    return {palette.*light, palette.*dark};
}

}

QColor AdaptiveColor::resolved(const QPalette &palette) const
{
    // In the dark appearance the dark colour wins whatever the light role is.
    if (isDarkAppearance(palette))
        return dark;
    // A light role other than NoRole follows the palette. For canvasBackground the light
    // appearance therefore takes the palette's Window colour, and its empty light QColor is not
    // used.
    return lightRole == QPalette::NoRole ? light : palette.color(lightRole);
}

bool isDarkAppearance(const QPalette &palette)
{
    // With window lightness 0.12 and text lightness 0.92 the appearance is dark; with 0.95 and
    // 0.10 it is light. Equal lightness counts as light.
    return palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF();
}

namespace VeltoraColors {

const AdaptiveColor textPrimary = adaptive(0.10f, 0.12f, 0.14f, 0.92f, 0.94f, 0.97f);
const AdaptiveColor textSecondary = adaptive(0.32f, 0.34f, 0.38f, 0.67f, 0.71f, 0.77f);
const AdaptiveColor textHeading = adaptive(0.18f, 0.24f, 0.33f, 0.95f, 0.97f, 0.99f);
const AdaptiveColor warning = adaptive(0.50f, 0.28f, 0.02f, 0.97f, 0.77f, 0.41f);
const AdaptiveColor error = adaptive(0.65f, 0.12f, 0.18f, 1.0f, 0.61f, 0.65f);
const AdaptiveColor success = adaptive(0.07f, 0.37f, 0.20f, 0.46f, 0.85f, 0.61f);
const AdaptiveColor info = adaptive(0.10f, 0.29f, 0.66f, 0.51f, 0.73f, 1.0f);
const AdaptiveColor purple = adaptive(0.39f, 0.19f, 0.65f, 0.78f, 0.64f, 1.0f);
const AdaptiveColor teal = adaptive(0.03f, 0.36f, 0.41f, 0.44f, 0.83f, 0.88f);
const AdaptiveColor neutralBadge = adaptive(0.25f, 0.28f, 0.33f, 0.73f, 0.77f, 0.82f);
// Translucent overlays, black at 3% in light and white at 4% in dark, tint whatever lies beneath
// them.
const AdaptiveColor subtleBackground = {withAlpha(Qt::black, 0.03f), withAlpha(Qt::white, 0.04f)};
const AdaptiveColor chromeBackground = adaptive(0.95f, 0.97f, 0.99f, 0.12f, 0.14f, 0.18f);
const AdaptiveColor chromeForegroundPrimary = adaptive(0.14f, 0.17f, 0.22f, 0.96f, 0.96f, 0.96f);
const AdaptiveColor chromeForegroundSecondary = adaptive(0.28f, 0.33f, 0.40f, 0.80f, 0.80f, 0.80f);
const AdaptiveColor chromeForegroundMuted = adaptive(0.30f, 0.34f, 0.40f, 0.70f, 0.73f, 0.78f);
// Passing QPalette::Window as the light role lets the light variant follow the desktop palette,
// while the dark variant is fixed.
const AdaptiveColor canvasBackground = {QColor(), QColor::fromRgbF(0.09f, 0.10f, 0.13f), QPalette::Window};
const AdaptiveColor panelMutedBackground = adaptive(0.96f, 0.96f, 0.97f, 0.15f, 0.16f, 0.21f);
const AdaptiveColor sidebarGradientTop = adaptive(0.97f, 0.98f, 0.99f, 0.10f, 0.11f, 0.15f);
const AdaptiveColor sidebarGradientBottom = adaptive(0.92f, 0.94f, 0.97f, 0.13f, 0.15f, 0.19f);
const AdaptiveColor searchFieldBackground = {QColor(Qt::white), QColor::fromRgbF(0.16f, 0.18f, 0.22f)};
const AdaptiveColor controlBackground = adaptive(0.95f, 0.96f, 0.98f, 0.19f, 0.21f, 0.26f);
const AdaptiveColor inputBackground = {QColor(Qt::white), QColor::fromRgbF(0.17f, 0.18f, 0.23f)};
const AdaptiveColor elevatedCardBackground = {QColor(Qt::white), QColor::fromRgbF(0.14f, 0.16f, 0.20f)};
const AdaptiveColor infoBannerBackground = adaptive(0.92f, 0.96f, 0.99f, 0.15f, 0.21f, 0.28f);
// Both variants are dark and slightly translucent, so a toast stays dark in the light appearance
// too.
const AdaptiveColor toastBackground = {rgba(0.13f, 0.15f, 0.19f, 0.92f), rgba(0.17f, 0.19f, 0.24f, 0.96f)};
const AdaptiveColor footerBackground = adaptive(0.95f, 0.96f, 0.98f, 0.11f, 0.12f, 0.16f);
const AdaptiveColor tableBackground = {QColor(Qt::white), QColor::fromRgbF(0.11f, 0.12f, 0.16f)};
const AdaptiveColor strokeSoft = {withAlpha(Qt::black, 0.10f), withAlpha(Qt::white, 0.12f)};
const AdaptiveColor strokeStrong = {withAlpha(Qt::black, 0.18f), withAlpha(Qt::white, 0.16f)};

AdaptiveColor accent(const AppPreferences &preferences)
{
    return fromPalette(&ThemePalette::accentLight, &ThemePalette::accentDark, preferences);
}

AdaptiveColor accentStrip(const AppPreferences &preferences)
{
    // Returns the same pair as accent.
    return accent(preferences);
}

AdaptiveColor textLink(const AppPreferences &preferences)
{
    return fromPalette(&ThemePalette::accentSupportLight, &ThemePalette::accentSupportDark, preferences);
}

AdaptiveColor settingsGradientTop(const AppPreferences &preferences)
{
    return fromPalette(&ThemePalette::settingsTopLight, &ThemePalette::settingsTopDark, preferences);
}

AdaptiveColor settingsGradientBottom(const AppPreferences &preferences)
{
    return fromPalette(&ThemePalette::settingsBottomLight, &ThemePalette::settingsBottomDark, preferences);
}

// Each no-argument form reads the theme from AppPreferences::defaults(), not from the person's
// chosen settings.
AdaptiveColor accent()
{
    return accent(AppPreferences::defaults());
}

AdaptiveColor accentStrip()
{
    return accentStrip(AppPreferences::defaults());
}

AdaptiveColor textLink()
{
    return textLink(AppPreferences::defaults());
}

AdaptiveColor settingsGradientTop()
{
    return settingsGradientTop(AppPreferences::defaults());
}

AdaptiveColor settingsGradientBottom()
{
    return settingsGradientBottom(AppPreferences::defaults());
}

}
