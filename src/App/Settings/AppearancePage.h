#pragma once

#include <QWidget>

class AppPreferences;
class QButtonGroup;
class ThemeCard;

// The display mode (light, dark, or the desktop's scheme) and the colour theme, each
// written to its settings key at once; the application's palette and theme colours follow.
class AppearancePage final : public QWidget {
    Q_OBJECT

public:
    static constexpr int pickerWidth = 230;

    explicit AppearancePage(AppPreferences &preferences, QWidget *parent = nullptr);

private:
    void showSettings();

    AppPreferences &m_preferences;
    QButtonGroup *m_modes;
    QList<ThemeCard *> m_cards;
};
