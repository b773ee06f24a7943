#pragma once

#include <QPointer>
#include <QWidget>

class ToastModel;

// The toast's capsule: the model's message in white on the toast colour, with a soft
// shadow below it. It floats over its parent, centred, bottomMargin above the parent's
// bottom edge, and shows while the model says so. Clicks pass through it.
class ToastView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int bottomMargin = 44;

    ToastView(ToastModel *model, QWidget *parent);

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();
    void place();
    QFont messageFont() const;

    QPointer<ToastModel> m_model;
};
