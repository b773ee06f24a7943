#pragma once

#include "App/Views/Controls/StyledButton.h"

// A button that reads as a link: its title alone, in the link colour of the theme, without
// a bezel; underlined while pressed.
class PreviewLinkButton final : public StyledButton {
    Q_OBJECT

public:
    explicit PreviewLinkButton(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};
