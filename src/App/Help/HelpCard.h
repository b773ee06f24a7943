#pragma once

#include "App/VeltoraColors.h"

#include <QWidget>

#include <optional>

// A rounded panel of the help: a fill of the application palette, optionally outlined with
// a one-pixel stroke along the same shape. Its children are laid out on top.
class HelpCard : public QWidget {
    Q_OBJECT

public:
    HelpCard(const AdaptiveColor &fill, qreal radius, std::optional<AdaptiveColor> stroke = std::nullopt,
             QWidget *parent = nullptr);

    static void paintCard(QPainter &painter, const QRectF &rect, const QPalette &palette, const AdaptiveColor &fill,
                          qreal radius, const std::optional<AdaptiveColor> &stroke);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AdaptiveColor m_fill;
    qreal m_radius;
    std::optional<AdaptiveColor> m_stroke;
};
