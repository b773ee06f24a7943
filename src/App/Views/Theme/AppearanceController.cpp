/*
 * Keeps the application palette in step with the appearance setting, the desktop colour scheme and
 * the colour theme's accent. The constructor switches to the Fusion style, works out light or dark
 * once and installs the palette. After that, appearance changes and desktop scheme changes go
 * through update, which reinstalls the palette and emits darkChanged only when light or dark
 * actually flips. Theme changes go straight to apply, because only the accent changes and the mode
 * stays the same. Both palettes use the accent as the selection colour with white selected text.
 */
#include "App/Views/Theme/AppearanceController.h"

#include "App/AppTheme.h"
#include "App/Views/Theme/DesktopColorScheme.h"
#include "App/VeltoraColors.h"
#include "Model/AppPreferences.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include <memory>

namespace {

// Components are fractions from 0 to 1, the range QColor::fromRgbF takes.
QColor rgb(float red, float green, float blue)
{
    return QColor::fromRgbF(red, green, blue);
}

// Sets the colour in every colour group at once. Callers override single groups only after this,
// because a later call here would overwrite those overrides.
void setBoth(QPalette &palette, QPalette::ColorRole role, const QColor &color)
{
    palette.setColor(QPalette::All, role, color);
}

}

AppearanceController::AppearanceController(AppPreferences &preferences, DesktopColorScheme &desktop, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_desktop(desktop)
{
    // An appearance change may flip light and dark, so it goes through the comparison in update. A
    // theme change keeps the mode and only swaps the accent, so it reinstalls the palette without
    // emitting darkChanged.
    connect(&m_preferences, &AppPreferences::valueChanged, this, [this](const QString &key) {
        if (key == QLatin1String(AppThemeSettings::appearanceKey))
            update();
        else if (key == QLatin1String(AppThemeSettings::themeKey))
            apply();
    });
    connect(&m_desktop, &DesktopColorScheme::prefersDarkChanged, this, &AppearanceController::update);
    // The palettes are built for Fusion. The style is replaced only when another one is active, so
    // a Fusion style already in place is kept.
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // m_dark is set before the first apply, so construction never emits darkChanged.
    m_dark = wantsDark();
    apply();
}

bool AppearanceController::wantsDark() const
{
    // A missing setting reads as "dark". A stored string that fromString cannot parse also falls
    // back to dark in the switch below.
    const QString stored = m_preferences.stringValue(QString::fromLatin1(AppThemeSettings::appearanceKey))
                               .value_or(QStringLiteral("dark"));
    switch (fromString<AppAppearance>(stored).value_or(AppAppearance::dark)) {
    case AppAppearance::light:
        return false;
    case AppAppearance::dark:
        return true;
    case AppAppearance::system:
        // This is the only case that consults the desktop, so desktop changes matter only while
        // the setting says "system".
        return m_desktop.prefersDark();
    }
    Q_UNREACHABLE();
    return true;
}

void AppearanceController::update()
{
    const bool dark = wantsDark();
    // Desktop signals also arrive while the setting is "light" or "dark". They stop here, because
    // the wanted mode has not changed, so the palette is not reinstalled.
    if (dark == m_dark)
        return;
    m_dark = dark;
    apply();
    emit darkChanged();
}

void AppearanceController::apply()
{
    // The accent's light member: white selection text stays readable on it in both modes.
    const QColor selection = VeltoraColors::accent(m_preferences).light;
    QApplication::setPalette(m_dark ? darkPalette(selection) : lightPalette(selection));
}

QPalette AppearanceController::lightPalette(const QColor &selection)
{
    // Fusion's own standard light palette is the base. The temporary style object is deleted when
    // the pointer goes out of scope.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette = fusion->standardPalette();
    setBoth(palette, QPalette::Highlight, selection);
    setBoth(palette, QPalette::HighlightedText, Qt::white);
    setBoth(palette, QPalette::Link, rgb(0.10f, 0.29f, 0.66f));
    // These are set after the setBoth calls, so unfocused windows show selections in a quiet grey
    // instead of the accent.
    palette.setColor(QPalette::Inactive, QPalette::Highlight, rgb(0.78f, 0.80f, 0.84f));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, rgb(0.10f, 0.12f, 0.14f));
    return palette;
}

QPalette AppearanceController::darkPalette(const QColor &selection)
{
    const QColor text = rgb(0.92f, 0.94f, 0.97f);
    const QColor disabledText = rgb(0.50f, 0.52f, 0.57f);
    // The dark palette starts from a default QPalette, not from Fusion's light one, and sets each
    // role it needs explicitly.
    QPalette palette;
    setBoth(palette, QPalette::Window, rgb(0.13f, 0.14f, 0.18f));
    setBoth(palette, QPalette::WindowText, text);
    setBoth(palette, QPalette::Base, rgb(0.11f, 0.12f, 0.16f));
    setBoth(palette, QPalette::AlternateBase, rgb(0.14f, 0.15f, 0.20f));
    setBoth(palette, QPalette::ToolTipBase, rgb(0.17f, 0.19f, 0.24f));
    setBoth(palette, QPalette::ToolTipText, text);
    setBoth(palette, QPalette::PlaceholderText, rgb(0.55f, 0.58f, 0.64f));
    setBoth(palette, QPalette::Text, text);
    setBoth(palette, QPalette::Button, rgb(0.19f, 0.21f, 0.26f));
    setBoth(palette, QPalette::ButtonText, text);
    setBoth(palette, QPalette::BrightText, rgb(1.00f, 0.61f, 0.65f));
    setBoth(palette, QPalette::Light, rgb(0.30f, 0.32f, 0.38f));
    setBoth(palette, QPalette::Midlight, rgb(0.24f, 0.26f, 0.31f));
    setBoth(palette, QPalette::Mid, rgb(0.16f, 0.17f, 0.21f));
    setBoth(palette, QPalette::Dark, rgb(0.08f, 0.09f, 0.11f));
    setBoth(palette, QPalette::Shadow, Qt::black);
    setBoth(palette, QPalette::Highlight, selection);
    setBoth(palette, QPalette::HighlightedText, Qt::white);
    setBoth(palette, QPalette::Link, rgb(0.54f, 0.74f, 1.00f));
    setBoth(palette, QPalette::LinkVisited, rgb(0.78f, 0.64f, 1.00f));
    palette.setColor(QPalette::Inactive, QPalette::Highlight, rgb(0.24f, 0.26f, 0.31f));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, text);
    // Disabled text in the three text roles is dimmed. The disabled button face is darker than the
    // normal button colour.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Button, rgb(0.16f, 0.17f, 0.21f));
    return palette;
}
