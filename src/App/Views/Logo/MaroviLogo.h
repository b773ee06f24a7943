#pragma once

#include <QWidget>

#include <memory>

class QSvgRenderer;

// The application's logo as a square of a given size: the application icon, or, when the
// icon cannot be loaded, a white "M" on a blue rounded square. The icon is loaded once per
// process; once found missing it stays missing. The logo is decoration: assistive
// technology skips it and the view around it gives any spoken name.
class MaroviLogo final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal logoSize READ logoSize WRITE setLogoSize NOTIFY logoSizeChanged)

public:
    explicit MaroviLogo(qreal size, QWidget *parent = nullptr);

    qreal logoSize() const { return m_size; }
    void setLogoSize(qreal size);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The process's icon, or null when it is missing or unreadable.
    static QSvgRenderer *icon();
    // An icon read from a file, or null when the file is missing or is not an SVG image.
    static std::unique_ptr<QSvgRenderer> loadIcon(const QString &path);
    // The icon fitted into frame with its aspect ratio kept, or the fallback mark when
    // there is no icon.
    static void paint(QPainter &painter, const QRectF &frame, QSvgRenderer *icon);
    static void paintFallbackMark(QPainter &painter, const QRectF &frame);
    static qreal letterSize(qreal size) { return 0.6 * size; }
    static qreal cornerRadius(qreal size) { return 0.22 * size; }
    // The fixed blue of the fallback mark.
    static QColor fallbackBlue();

signals:
    void logoSizeChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_size;
};
