#pragma once

#include "App/VeltoraColors.h"

#include <QWidget>

// A thin determinate progress bar: a rounded track with the completed share filled in a
// tint. It draws once per change of value, with no animation of its own.
class LinearProgressBar final : public QWidget {
    Q_OBJECT

public:
    LinearProgressBar(const AdaptiveColor &tint, int width, QWidget *parent = nullptr);

    // The completed share of total, kept within 0 and 1; a total of 0 or less shows empty.
    void setProgress(double completed, double total);
    double fraction() const { return m_fraction; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AdaptiveColor m_tint;
    int m_width;
    double m_fraction = 0;
};
