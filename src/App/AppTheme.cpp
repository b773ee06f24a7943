/*
 * Maps themes and appearances to and from their stored text and gives each theme its palette.
 * toString and fromString<> mirror each other: parsing walks the all-values array and compares the
 * text with each value's name. A value added to either enum therefore needs a case in its switch
 * and an entry in its array to round-trip.
 */
#include "App/AppTheme.h"

#include "Model/AppPreferences.h"

namespace {

QColor rgb(float red, float green, float blue)
{
    return QColor::fromRgbF(red, green, blue);
}

}

QString toString(AppTheme theme)
{
    // Every enumerator has a case; Q_UNREACHABLE marks a value outside the enum, and the return
    // after it only satisfies compilers that expect one.
    switch (theme) {
    case AppTheme::atlas:
        return QStringLiteral("atlas");
    case AppTheme::ember:
        return QStringLiteral("ember");
    case AppTheme::grove:
        return QStringLiteral("grove");
    case AppTheme::graphite:
        return QStringLiteral("graphite");
    }
    Q_UNREACHABLE();
    return QString();
}

template<>
std::optional<AppTheme> fromString<AppTheme>(QStringView text)
{
    // The comparison is exact: "ember" yields AppTheme::ember, while "Ember" or " ember" yields
    // nullopt.
    for (AppTheme theme : allAppThemes) {
        if (text == toString(theme))
            return theme;
    }
    return std::nullopt;
}

QString toString(AppAppearance appearance)
{
    switch (appearance) {
    case AppAppearance::light:
        return QStringLiteral("light");
    case AppAppearance::dark:
        return QStringLiteral("dark");
    case AppAppearance::system:
        return QStringLiteral("system");
    }
    Q_UNREACHABLE();
    return QString();
}

template<>
std::optional<AppAppearance> fromString<AppAppearance>(QStringView text)
{
    for (AppAppearance appearance : allAppAppearances) {
        if (text == toString(appearance))
            return appearance;
    }
    return std::nullopt;
}

ThemePalette ThemePalette::of(AppTheme theme)
{
    // Each list follows ThemePalette's member order, light then dark for each use: the first
    // colour is accentLight, the second accentDark and the twelfth settingsBottomDark.
    switch (theme) {
    case AppTheme::atlas:
        return {rgb(0.13f, 0.39f, 0.82f), rgb(0.34f, 0.68f, 0.96f), rgb(0.10f, 0.29f, 0.66f), rgb(0.54f, 0.74f, 1.00f),
                rgb(0.84f, 0.90f, 0.96f), rgb(0.20f, 0.29f, 0.38f), rgb(0.16f, 0.24f, 0.36f), rgb(0.91f, 0.95f, 0.99f),
                rgb(0.97f, 0.98f, 0.995f), rgb(0.09f, 0.10f, 0.13f), rgb(0.93f, 0.95f, 0.98f), rgb(0.12f, 0.14f, 0.18f)};
    case AppTheme::ember:
        return {rgb(0.64f, 0.37f, 0.13f), rgb(0.91f, 0.67f, 0.30f), rgb(0.50f, 0.28f, 0.08f), rgb(0.98f, 0.78f, 0.45f),
                rgb(0.96f, 0.90f, 0.82f), rgb(0.32f, 0.22f, 0.14f), rgb(0.34f, 0.21f, 0.11f), rgb(0.99f, 0.94f, 0.86f),
                rgb(0.99f, 0.97f, 0.94f), rgb(0.15f, 0.11f, 0.08f), rgb(0.96f, 0.92f, 0.86f), rgb(0.19f, 0.14f, 0.10f)};
    case AppTheme::grove:
        return {rgb(0.11f, 0.45f, 0.31f), rgb(0.37f, 0.77f, 0.59f), rgb(0.07f, 0.35f, 0.23f), rgb(0.57f, 0.89f, 0.73f),
                rgb(0.86f, 0.94f, 0.89f), rgb(0.15f, 0.27f, 0.22f), rgb(0.13f, 0.29f, 0.23f), rgb(0.91f, 0.98f, 0.95f),
                rgb(0.96f, 0.99f, 0.97f), rgb(0.08f, 0.12f, 0.10f), rgb(0.91f, 0.96f, 0.93f), rgb(0.11f, 0.16f, 0.14f)};
    case AppTheme::graphite:
        return {rgb(0.26f, 0.32f, 0.41f), rgb(0.68f, 0.75f, 0.86f), rgb(0.23f, 0.28f, 0.36f), rgb(0.86f, 0.90f, 0.96f),
                rgb(0.88f, 0.90f, 0.94f), rgb(0.22f, 0.24f, 0.30f), rgb(0.20f, 0.24f, 0.31f), rgb(0.94f, 0.96f, 0.99f),
                rgb(0.97f, 0.98f, 0.99f), rgb(0.10f, 0.11f, 0.14f), rgb(0.92f, 0.94f, 0.97f), rgb(0.13f, 0.15f, 0.19f)};
    }
    Q_UNREACHABLE();
    return {};
}

namespace AppThemeSettings {

AppTheme currentTheme(const AppPreferences &preferences)
{
    // A missing key becomes empty text, which matches no theme name, so missing and unknown values
    // alike fall back to atlas through value_or.
    const QString stored = preferences.stringValue(QString::fromLatin1(themeKey)).value_or(QString());
    return fromString<AppTheme>(stored).value_or(AppTheme::atlas);
}

}
