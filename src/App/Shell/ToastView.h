#pragma once

#include <QPointer>
#include <QRect>

#include <chrono>
#include <QWidget>

class QGraphicsOpacityEffect;
class QParallelAnimationGroup;
class QPropertyAnimation;
class ToastModel;

// The toast's capsule: the model's message in white on the toast colour, with a soft
// shadow below it. It floats over its parent, centred, bottomMargin above the parent's
// bottom edge, and shows while the model says so, rising in from the bottom edge as it
// fades in and leaving the same way. Clicks pass through it.
class ToastView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int bottomMargin = 44;
    static constexpr std::chrono::milliseconds transitionDuration {250};

    ToastView(ToastModel *model, QWidget *parent);

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();
    void place();
    void transition(bool entering);
    void followResize();
    QRect restingGeometry() const;
    // The resting place moved down past the parent's bottom edge.
    QRect belowGeometry() const;
    QFont messageFont() const;

    QPointer<ToastModel> m_model;
    bool m_shown = false;
    QGraphicsOpacityEffect *m_opacity;
    QPropertyAnimation *m_fade;
    QPropertyAnimation *m_slide;
    QParallelAnimationGroup *m_transition;
};
