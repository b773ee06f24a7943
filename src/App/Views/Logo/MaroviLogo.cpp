/*
 * Paints the logo square: the bundled SVG, fitted and centred in a frame, or, if it cannot be
 * read, a blue rounded square with a white bold M. The SVG is parsed once into a function-local
 * static, so a failed load stays remembered for the life of the process. paint and
 * paintFallbackMark are static and work with any painter. The widget centres a frame of its logo
 * size in its own rectangle and passes it to them.
 */
#include "App/Views/Logo/MaroviLogo.h"

#include "App/Views/Controls/ViewAccessibility.h"
#include "Model/VeltoraResources.h"

#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <cmath>

namespace {

// Fallback letter drawn at this pixel size and scaled, so its size is exact at any logo size.
constexpr int referenceLetterPixels = 100;

}

MaroviLogo::MaroviLogo(qreal size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ViewAccessibility::hide(this);
}

void MaroviLogo::setLogoSize(qreal size)
{
    if (size == m_size)
        return;
    m_size = size;
    updateGeometry();
    update();
    emit logoSizeChanged();
}

QSize MaroviLogo::sizeHint() const
{
    // Rounded up so that a fractional size such as 31.5 still gets 32 pixels and is not clipped.
    const int side = int(std::ceil(m_size));
    return QSize(side, side);
}

QSvgRenderer *MaroviLogo::icon()
{
    // Initialised on the first call only; a null result is kept and never retried.
    static const std::unique_ptr<QSvgRenderer> loaded =
        loadIcon(VeltoraResources::path(QStringLiteral("AppIcon"), QStringLiteral("svg")));
    return loaded.get();
}

std::unique_ptr<QSvgRenderer> MaroviLogo::loadIcon(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    auto renderer = std::make_unique<QSvgRenderer>(file.readAll());
    // A parse failure or an SVG without a size counts as missing, because paint scales from
    // defaultSize.
    if (!renderer->isValid() || renderer->defaultSize().isEmpty())
        return nullptr;
    return renderer;
}

QColor MaroviLogo::fallbackBlue()
{
    return QColor(0, 122, 255);
}

void MaroviLogo::paint(QPainter &painter, const QRectF &frame, QSvgRenderer *icon)
{
    if (!icon) {
        paintFallbackMark(painter, frame);
        return;
    }
    // For example, a 200×100 icon in a 64×64 frame becomes 64×32, centred with 16 pixels above and
    // below.
    QSizeF fitted = QSizeF(icon->defaultSize()).scaled(frame.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(0, 0), fitted);
    target.moveCenter(frame.center());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    icon->render(&painter, target);
    painter.restore();
}

void MaroviLogo::paintFallbackMark(QPainter &painter, const QRectF &frame)
{
    const qreal size = std::min(frame.width(), frame.height());
    QRectF square(QPointF(0, 0), QSizeF(size, size));
    square.moveCenter(frame.center());

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // One blue, lighter at the top: the gradient a single system colour gives.
    QLinearGradient gradient(square.topLeft(), square.bottomLeft());
    gradient.setColorAt(0, fallbackBlue().lighter(118));
    gradient.setColorAt(1, fallbackBlue());
    QPainterPath body;
    body.addRoundedRect(square, cornerRadius(size), cornerRadius(size));
    painter.fillPath(body, gradient);

    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(referenceLetterPixels);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // For example, a 50-pixel square gives a letter size of 30 and a scale of 0.3, so the
    // 100-pixel letter is drawn 30 pixels tall.
    const qreal scale = letterSize(size) / referenceLetterPixels;
    painter.translate(square.center());
    painter.scale(scale, scale);
    // This is the square in scaled coordinates, centred on the origin, so text centred in it is
    // centred in the square.
    const QRectF letterBox(-square.width() / scale / 2, -square.height() / scale / 2, square.width() / scale,
                           square.height() / scale);
    painter.drawText(letterBox, Qt::AlignCenter, QStringLiteral("M"));
    painter.restore();
}

void MaroviLogo::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The frame keeps the logo size even in a larger widget, so the logo is drawn centred at its
    // own size.
    QRectF frame(QPointF(0, 0), QSizeF(m_size, m_size));
    frame.moveCenter(QRectF(rect()).center());
    paint(painter, frame, icon());
}
