#pragma once

#include "App/AppTheme.h"
#include "App/Views/Controls/StyledButton.h"

class AppPreferences;

// A colour theme offered as a button: its name with a mark that says whether it is the
// chosen theme, over two miniature windows drawn from the theme's own palette, light
// first and dark second. The chosen card is checked and outlined in the accent of the
// stored theme; the others have a soft one-point outline. The hint is the description.
class ThemeCard final : public StyledButton {
    Q_OBJECT

public:
    static constexpr qreal cornerRadius = 8;
    static constexpr int swatchHeight = 69;

    ThemeCard(AppTheme theme, AppPreferences &preferences, QWidget *parent = nullptr);

    AppTheme theme() const { return m_theme; }

    static QString displayName(AppTheme theme);
    static QString description(AppTheme theme);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintSwatch(QPainter &painter, const QRectF &frame, bool light) const;

    AppTheme m_theme;
    AppPreferences &m_preferences;
};
