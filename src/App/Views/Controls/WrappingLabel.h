#pragma once

#include <QLabel>

// A word-wrapped, centred label that wraps within the narrower of the width it is given and
// its maximum width, and asks for the height of the lines it then shows. (A plain QLabel
// computes its height for the width of its layout cell, which is wrong once the cell is
// wider than the label may grow.)
class WrappingLabel final : public QLabel {
    Q_OBJECT

public:
    explicit WrappingLabel(const QString &text = QString(), QWidget *parent = nullptr);

    // As wide as its maximum width when it has one: a layout that centres the label gives
    // it no more than this, and no more than the room there is.
    QSize sizeHint() const override;
    int heightForWidth(int width) const override;
};
