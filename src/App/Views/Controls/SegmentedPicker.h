#pragma once

#include <QToolButton>
#include <QWidget>

class QHBoxLayout;

// One choice of a segmented picker: its title alone at rest, and a pill filled with the
// theme's accent while it is the chosen one, so the choice reads at a glance in light and
// in dark.
class SegmentButton final : public QToolButton {
    Q_OBJECT

public:
    static constexpr qreal cornerRadius = 5;

    explicit SegmentButton(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A row of segments on a rounded track; which segment is chosen is the segments' own
// checked state (a button group of the owner keeps one at a time).
class SegmentedPicker final : public QWidget {
    Q_OBJECT

public:
    static constexpr int trackInset = 2;
    static constexpr qreal cornerRadius = SegmentButton::cornerRadius + trackInset;

    explicit SegmentedPicker(QWidget *parent = nullptr);

    // A checkable segment at the end of the row.
    SegmentButton *addSegment(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHBoxLayout *m_row;
};
