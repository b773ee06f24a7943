#pragma once

#include "App/Views/Controls/StyledButton.h"

class QHBoxLayout;

// A borderless button of the status strip whose label is a row of small labels (a
// symbol, a count, a word), laid out like the strip's other items; it draws nothing of its
// own but the focus ring. The pointer turns into a pointing hand over it.
class StripButton final : public StyledButton {
    Q_OBJECT

public:
    explicit StripButton(QWidget *parent = nullptr);

    // Adds a label part; parts do not take the pointer's clicks from the button.
    void addPart(QWidget *part);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHBoxLayout *m_parts = nullptr;
};
