#pragma once

#include "Model/EnumText.h"

#include <QColor>
#include <QString>

#include <array>

class AppPreferences;

// The four colour themes. Each gives the accent, the link colour and the welcome screen's
// background gradient; every other colour of the application is the same in all four.
enum class AppTheme {
    atlas,
    ember,
    grove,
    graphite,
};

inline constexpr std::array<AppTheme, 4> allAppThemes {AppTheme::atlas, AppTheme::ember, AppTheme::grove,
                                                       AppTheme::graphite};

QString toString(AppTheme theme);
template<>
std::optional<AppTheme> fromString<AppTheme>(QStringView text);

// The display modes: a fixed light or dark look, or the desktop's colour scheme.
enum class AppAppearance {
    light,
    dark,
    system,
};

inline constexpr std::array<AppAppearance, 3> allAppAppearances {AppAppearance::light, AppAppearance::dark,
                                                                 AppAppearance::system};

QString toString(AppAppearance appearance);
template<>
std::optional<AppAppearance> fromString<AppAppearance>(QStringView text);

// A theme's twelve colours, a light and a dark value for each of six uses.
struct ThemePalette {
    QColor accentLight;
    QColor accentDark;
    QColor accentSupportLight;
    QColor accentSupportDark;
    QColor sidebarSelectedLight;
    QColor sidebarSelectedDark;
    QColor sidebarSelectedTextLight;
    QColor sidebarSelectedTextDark;
    QColor settingsTopLight;
    QColor settingsTopDark;
    QColor settingsBottomLight;
    QColor settingsBottomDark;

    static ThemePalette of(AppTheme theme);
};

namespace AppThemeSettings {

inline constexpr const char *themeKey = "veltora.theme";
inline constexpr const char *appearanceKey = "veltora.appearance";

// The stored theme; a missing value or one that names no theme (wrong case included) is
// atlas. The stored text is never rewritten.
AppTheme currentTheme(const AppPreferences &preferences);

}
