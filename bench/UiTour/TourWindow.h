#pragma once

#include "App/VeltoraColors.h"

#include <QWidget>

// A window of the tour that paints one of the application's adaptive colours behind its
// content, as the view's place in the main window would.
class TourWindow final : public QWidget {
public:
    TourWindow(const QString &title, QSize size, const AdaptiveColor &background);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AdaptiveColor m_background;
};
