#pragma once

#include "App/Views/Controls/StyledButton.h"

// The preview pane's small match buttons: black-weight text of 10 points on one line, or a
// symbol in a frame of 18 by 16, inset 9 by 4, on the input background at rest and a soft
// one while pressed, inside a 1-pixel strong border of radius 6. A disabled button fades
// whole, to 35 %.
class PreviewFooterButton final : public StyledButton {
    Q_OBJECT

public:
    static constexpr qreal cornerRadius = 6;
    static constexpr qreal disabledOpacity = 0.35;

    explicit PreviewFooterButton(const QString &text, QWidget *parent = nullptr);
    // Shows the symbol alone; the title is what assistive technology reads and the tooltip.
    PreviewFooterButton(const QString &title, const QString &systemImage, QWidget *parent = nullptr);

    const QString &symbol() const { return m_symbol; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;

    QString m_symbol;
};
