#pragma once

#include <QWidget>

// A one-pixel line in the palette's soft stroke colour, across (horizontal) or down
// (vertical) the space it is given.
class HelpDivider final : public QWidget {
    Q_OBJECT

public:
    explicit HelpDivider(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
