#pragma once

#include "App/Views/Controls/StyledButton.h"

#include "App/VeltoraColors.h"

// A borderless button that is only a symbol, as large as a letter of the given point size
// and drawn in one colour: fainter while pressed, fainter still while disabled. Its title is
// what assistive technology reads; it shows no text.
class PlainSymbolButton final : public StyledButton {
    Q_OBJECT

public:
    static constexpr qreal pressedOpacity = 0.6;
    static constexpr qreal disabledOpacity = 0.35;

    PlainSymbolButton(const QString &title, const QString &systemImage, qreal pointSize, const AdaptiveColor &color,
                      QWidget *parent = nullptr);

    const QString &symbol() const { return m_symbol; }
    // A colour that follows the colour theme is taken again when the theme changes.
    void setColor(const AdaptiveColor &color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int symbolSide() const;

    QString m_symbol;
    qreal m_pointSize;
    AdaptiveColor m_color;
};
