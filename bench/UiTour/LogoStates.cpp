/*
 * Builds one tour window per logo size, with three captioned columns side by side. The columns are
 * the logo widget, the mark the logo paints when its icon is missing, and the logo again inside a
 * small inner window with a palette of its own. The sizes 32 and 128 give the states "logo/32" and
 * "logo/128".
 */
#include "UiTour/TourWindow.h"
#include "UiTour/UiTour.h"

#include "App/Views/Logo/MaroviLogo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The fallback mark beside the logo, drawn as the logo draws it when the icon is missing.
class FallbackMark final : public QWidget {
public:
    // Fixes the widget to a square of the given size, so the layout cannot stretch it and the
    // painted mark always fills the same rectangle.
    explicit FallbackMark(int size)
        : m_size(size)
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The rectangle comes from the stored size, not from the widget's rect; the two agree
        // because the size is fixed in the constructor.
        MaroviLogo::paintFallbackMark(painter, QRectF(0, 0, m_size, m_size));
    }

private:
    int m_size;
};

// Stacks a widget above its caption, both centred. The returned widget has no parent until the
// caller adds it to a layout.
QWidget *column(const QString &caption, QWidget *content)
{
    auto *widget = new QWidget;
    auto *layout = new QVBoxLayout(widget);
    layout->addWidget(content, 0, Qt::AlignCenter);
    layout->addWidget(new QLabel(caption), 0, Qt::AlignCenter);
    return widget;
}

std::unique_ptr<QWidget> logo(const UiTourContext &context, int size)
{
    context.setLook(QStringLiteral("atlas"), QStringLiteral("light"));
    // The width is three logos plus 160, but never below 360: at size 32 that is max(360, 256) =
    // 360, and at 128 it is 544. The height is the logo size plus 110.
    auto window = std::make_unique<TourWindow>(QStringLiteral("Logo"), QSize(std::max(360, 3 * size + 160), size + 110),
                                               VeltoraColors::canvasBackground);
    auto *row = new QHBoxLayout(window.get());
    row->addWidget(column(QStringLiteral("Logo %1").arg(size), new MaroviLogo(size)));
    row->addWidget(column(QStringLiteral("Fallback %1").arg(size), new FallbackMark(size)));
    auto *dark = new TourWindow(QString(), QSize(size + 40, size + 40), VeltoraColors::canvasBackground);
    // Only the inner window's palette is replaced, so its logo sits on a different background from
    // the other two columns.
    dark->setPalette(QColor(0x20, 0x22, 0x2a));
    auto *darkLayout = new QVBoxLayout(dark);
    darkLayout->addWidget(new MaroviLogo(size), 0, Qt::AlignCenter);
    row->addWidget(column(QStringLiteral("On dark"), dark));
    return window;
}

}

void registerLogoStates(UiTour &tour)
{
    for (int size : {32, 128})
        tour.add(QStringLiteral("logo"), QString::number(size),
                 [size](const UiTourContext &context) { return logo(context, size); });
}
