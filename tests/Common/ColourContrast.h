#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cmath>

// The contrast ratio of two opaque colours as the accessibility guidelines measure it, from
// 1 (the same) to 21 (black on white).
inline double contrastRatio(const QColor &first, const QColor &second)
{
    const auto luminance = [](const QColor &colour) {
        const auto linear = [](double value) {
            return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
    };
    const double lighter = std::max(luminance(first), luminance(second));
    const double darker = std::min(luminance(first), luminance(second));
    return (lighter + 0.05) / (darker + 0.05);
}

// The colour a window shows at a point of one of its widgets, as grabbed.
inline QColor shownColour(const QImage &windowImage, const QWidget *window, const QWidget *widget, QPoint point)
{
    const QPoint inWindow = widget->mapTo(window, point);
    const qreal ratio = windowImage.devicePixelRatio();
    return windowImage.pixelColor(int(inWindow.x() * ratio), int(inWindow.y() * ratio));
}
