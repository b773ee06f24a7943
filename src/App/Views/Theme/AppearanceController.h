#pragma once

#include <QObject>
#include <QPalette>

class AppPreferences;
class DesktopColorScheme;

// Gives the whole application one Fusion palette, light or dark, from the setting
// "veltora.appearance": "light" is light, "system" follows the desktop's colour scheme
// (live), and anything else, a missing value and "dark" included, is dark. Every window
// draws with the application palette, so every window follows the same setting; colours
// with a light and a dark variant pick theirs from it. The selection colour follows the
// colour theme's accent.
class AppearanceController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool dark READ isDark NOTIFY darkChanged)

public:
    // The desktop scheme is consulted only while the setting says "system"; it must
    // outlive the controller.
    AppearanceController(AppPreferences &preferences, DesktopColorScheme &desktop, QObject *parent = nullptr);

    bool isDark() const { return m_dark; }

    // The two palettes, with the selection drawn in the given accent.
    static QPalette lightPalette(const QColor &selection);
    static QPalette darkPalette(const QColor &selection);

signals:
    void darkChanged();

private:
    bool wantsDark() const;
    void update();
    void apply();

    AppPreferences &m_preferences;
    DesktopColorScheme &m_desktop;
    bool m_dark = false;
};
