#pragma once

#include "App/Preview/PreviewFileDetailItem.h"

#include <QWidget>

class LineLimitedLabel;
class QLabel;

// One labelled fact below the header's tags, on a card of its own: the label in a column
// 104 pixels wide, the value beside it on at most three lines, selectable, with the whole
// value as its tooltip.
class PreviewDetailRow final : public QWidget {
    Q_OBJECT

public:
    static constexpr int labelWidth = 104;
    static constexpr int valueLines = 3;
    static constexpr qreal cornerRadius = 8;

    explicit PreviewDetailRow(const PreviewFileDetailItem &item, QWidget *parent = nullptr);

    const PreviewFileDetailItem &item() const { return m_item; }
    QLabel *labelCell() const { return m_label; }
    LineLimitedLabel *valueCell() const { return m_value; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PreviewFileDetailItem m_item;
    QLabel *m_label;
    LineLimitedLabel *m_value;
};
