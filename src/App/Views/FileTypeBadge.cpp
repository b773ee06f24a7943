/*
 * Draws a file type's name, upper-cased, in a bold capsule whose size is the text's width and
 * height plus fixed padding. sizeFor and paint are static and take any painter and font, so the
 * widget's paintEvent and table delegates share one measurement and one look. The widget only
 * stores the type and the two flags and asks for a repaint. It also asks for new geometry when the
 * text or the font changes the size.
 */
#include "App/Views/FileTypeBadge.h"

#include "App/FileTypeStyle.h"
#include "App/Views/Controls/ControlFonts.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

FileTypeBadge::FileTypeBadge(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

FileTypeBadge::FileTypeBadge(const QString &fileType, bool emphasized, QWidget *parent)
    : FileTypeBadge(parent)
{
    m_fileType = fileType;
    m_emphasized = emphasized;
}

void FileTypeBadge::setFileType(const QString &fileType)
{
    if (fileType == m_fileType)
        return;
    m_fileType = fileType;
    // The text's width feeds the size hint, so the layout is told as well as the paint.
    updateGeometry();
    update();
}

void FileTypeBadge::setEmphasized(bool emphasized)
{
    if (emphasized == m_emphasized)
        return;
    m_emphasized = emphasized;
    // Emphasis changes only colours, so no new geometry is needed.
    update();
}

void FileTypeBadge::setIncreasedProminence(bool increased)
{
    if (increased == m_increasedProminence)
        return;
    m_increasedProminence = increased;
    update();
}

QSize FileTypeBadge::sizeHint() const
{
    return sizeFor(m_fileType, font());
}

QFont FileTypeBadge::badgeFont(const QFont &base)
{
    QFont font(base);
    font.setPointSizeF(ControlFonts::qtPointSize(FileTypeStyle::badgeFontPointSize));
    font.setBold(true);
    return font;
}

QSize FileTypeBadge::sizeFor(const QString &fileType, const QFont &base)
{
    const QFontMetricsF metrics(badgeFont(base));
    // Both sides are rounded up so the capsule is never clipped: for example, an advance of 31.2
    // plus twice a padding of 6 is 43.2, giving a width of 44.
    const qreal width = metrics.horizontalAdvance(fileType.toUpper()) + 2 * FileTypeStyle::badgeHorizontalPadding;
    const qreal height = metrics.height() + 2 * FileTypeStyle::badgeVerticalPadding;
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void FileTypeBadge::paint(QPainter &painter, const QRectF &rect, const QString &fileType, bool emphasized,
                          bool increasedProminence, const QPalette &palette, const QFont &base)
{
    const FileTypeStyle::BadgeLook look = FileTypeStyle::badgeLook(fileType, emphasized, increasedProminence, palette);
    const QSizeF size = sizeFor(fileType, base);
    // Half a point inside, so the 1-point outline is drawn whole within the rectangle.
    QRectF capsule(QPointF(0, 0), size.boundedTo(rect.size()));
    // The capsule is the measured size, shrunk to rect when rect is smaller, and centred in rect.
    capsule.moveCenter(rect.center());
    capsule.adjust(0.5, 0.5, -0.5, -0.5);
    // A radius of half the height makes the short ends full semicircles.
    const qreal radius = capsule.height() / 2;
    QPainterPath path;
    path.addRoundedRect(capsule, radius, radius);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, look.fill);
    painter.setPen(QPen(look.outline, 1));
    painter.drawPath(path);
    painter.setFont(badgeFont(base));
    painter.setPen(look.foreground);
    // The text drawn is look.text as chosen by badgeLook, not fileType itself.
    painter.drawText(capsule, Qt::AlignCenter, look.text);
    painter.restore();
}

void FileTypeBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), m_fileType, m_emphasized, m_increasedProminence, palette(), font());
}

void FileTypeBadge::changeEvent(QEvent *event)
{
    // A new palette may switch between the light and dark variants; a new font resizes.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}
