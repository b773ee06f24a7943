#pragma once

#include "App/VeltoraColors.h"

#include <QWidget>

// A small indeterminate progress indicator: a ring of spokes whose brightest spoke moves on
// one place at every advance(). It has no clock of its own: the view it stands in advances
// it along with its own repaints, so the spinner never repaints that view more often.
class ActivitySpinner final : public QWidget {
    Q_OBJECT

public:
    static constexpr int spokes = 8;

    ActivitySpinner(const AdaptiveColor &tint, int diameter, QWidget *parent = nullptr);

    int phase() const { return m_phase; }
    void advance();

    QSize sizeHint() const override { return QSize(m_diameter, m_diameter); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AdaptiveColor m_tint;
    int m_diameter;
    int m_phase = 0;
};
