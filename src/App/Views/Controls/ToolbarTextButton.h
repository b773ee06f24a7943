#pragma once

#include "App/Views/Controls/StyledButton.h"

#include "App/VeltoraColors.h"

// The command bar's buttons: medium text of 12 points in the chrome's secondary colour,
// inset 8 by 4, on no background at rest and a soft rounded one (radius 8) while pressed.
// A symbol, when given, stands 4 pixels before the title in its own colour. There is no
// separate disabled look.
class ToolbarTextButton : public StyledButton {
    Q_OBJECT

public:
    static constexpr qreal cornerRadius = 8;

    explicit ToolbarTextButton(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void setSymbol(const QString &symbol, const AdaptiveColor &color);

private:
    QFont labelFont() const;
    int symbolExtent() const;

    QString m_symbol;
    AdaptiveColor m_symbolColor;
};

// A toolbar button with a symbol and a title; the title is its accessible name.
class ToolbarIconButton final : public ToolbarTextButton {
    Q_OBJECT

public:
    ToolbarIconButton(const QString &title, const QString &systemImage, const AdaptiveColor &iconColor,
                      QWidget *parent = nullptr);
};
