#include "App/VeltoraColors.h"

#include <QPalette>

namespace {

AdaptiveColor adaptive(float lightRed, float lightGreen, float lightBlue, float darkRed, float darkGreen, float darkBlue)
{
    return {QColor::fromRgbF(lightRed, lightGreen, lightBlue), QColor::fromRgbF(darkRed, darkGreen, darkBlue)};
}

}

QColor AdaptiveColor::resolved(const QPalette &palette) const
{
    return isDarkAppearance(palette) ? dark : light;
}

bool isDarkAppearance(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF();
}

namespace VeltoraColors {

const AdaptiveColor purple = adaptive(0.39f, 0.19f, 0.65f, 0.78f, 0.64f, 1.0f);
const AdaptiveColor error = adaptive(0.65f, 0.12f, 0.18f, 1.0f, 0.61f, 0.65f);
const AdaptiveColor info = adaptive(0.10f, 0.29f, 0.66f, 0.51f, 0.73f, 1.0f);
const AdaptiveColor warning = adaptive(0.50f, 0.28f, 0.02f, 0.97f, 0.77f, 0.41f);
const AdaptiveColor success = adaptive(0.07f, 0.37f, 0.20f, 0.46f, 0.85f, 0.61f);
const AdaptiveColor teal = adaptive(0.03f, 0.36f, 0.41f, 0.44f, 0.83f, 0.88f);
const AdaptiveColor neutralBadge = adaptive(0.25f, 0.28f, 0.33f, 0.73f, 0.77f, 0.82f);
const AdaptiveColor textPrimary = adaptive(0.10f, 0.12f, 0.14f, 0.92f, 0.94f, 0.97f);

}
