#pragma once

#include <QAbstractButton>

class QPainter;
class QPainterPath;

// The base of the application's own buttons: they draw themselves instead of the style's
// bezel, take keyboard focus, show a focus ring while they have it, and click on Space,
// Enter and Return. A button's hint becomes its accessible description.
class StyledButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QString hint READ hint WRITE setHint NOTIFY hintChanged)

public:
    explicit StyledButton(const QString &text, QWidget *parent = nullptr);

    QString hint() const { return m_hint; }
    void setHint(const QString &hint);

signals:
    void hintChanged();

protected:
    // Room around the button's shape for the focus ring, so the ring never covers the fill.
    static constexpr int focusMargin = 3;
    QRectF shapeRect() const;

    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Two pixels just outside the button's shape, in the palette's selection colour.
    void paintFocusRing(QPainter &painter, qreal radius) const;

private:
    QString m_hint;
};
