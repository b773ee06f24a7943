#pragma once

#include <QToolButton>

// The title of a part that opens and closes below it: a chevron pointing right while the
// part is closed and down while it is open (the button's arrow type), beside the title.
// It stays flat in both states; only the focus ring and a pressed shade show on it.
class DisclosureButton final : public QToolButton {
    Q_OBJECT

public:
    explicit DisclosureButton(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
