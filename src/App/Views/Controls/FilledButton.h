#pragma once

#include "App/Views/Controls/StyledButton.h"

// A button with white text on a coloured body: the body is the fill darkened by 0.2 at
// rest and by 0.3 while pressed, in a rounded rectangle of radius 8. A disabled button
// fades only its text, to 45 %; the body keeps its full strength.
class FilledButton : public StyledButton {
    Q_OBJECT
    Q_PROPERTY(QColor fill READ fill WRITE setFill NOTIFY fillChanged)

public:
    static constexpr qreal restingBrightness = -0.2;
    static constexpr qreal pressedBrightness = -0.3;
    static constexpr qreal disabledTextOpacity = 0.45;
    static constexpr qreal cornerRadius = 8;

    QColor fill() const { return m_fill; }
    void setFill(const QColor &fill);

    // The colour the body is drawn in now.
    QColor bodyColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The label as the button draws it at its present width: shortened at its end when the
    // room is short. A shortened label is read whole in a tooltip, unless a hint holds it.
    QString shownText() const;

signals:
    void fillChanged();

protected:
    FilledButton(const QString &text, const QColor &fill, qreal pointSize, int horizontalInset, int verticalInset,
                 QWidget *parent);

    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;
    QRectF labelRect() const;

    QColor m_fill;
    qreal m_pointSize;
    int m_horizontalInset;
    int m_verticalInset;
};

// The welcome screen's buttons: semibold text of 12 points, inset 12 by 8.
class SettingsPrimaryButton final : public FilledButton {
    Q_OBJECT

public:
    SettingsPrimaryButton(const QString &text, const QColor &fill, QWidget *parent = nullptr);
};

// The sidebar's action buttons: semibold text of 13 points, inset 9 above and below, as
// wide as the space they are given.
class SidebarActionButton final : public FilledButton {
    Q_OBJECT

public:
    SidebarActionButton(const QString &text, const QColor &fill, QWidget *parent = nullptr);
};
