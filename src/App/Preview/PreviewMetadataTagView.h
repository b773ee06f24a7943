#pragma once

#include "App/Preview/PreviewMetadataTag.h"

#include <QWidget>

// One tag of the preview header: its symbol in the tag's colour, 4 pixels, then its text in
// the secondary text colour. Only the symbol carries the colour.
class PreviewMetadataTagView final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal symbolPointSize = 10;
    static constexpr qreal textPointSize = 11;
    static constexpr int spacing = 4;

    explicit PreviewMetadataTagView(const PreviewMetadataTag &tag, QWidget *parent = nullptr);

    const PreviewMetadataTag &tag() const { return m_tag; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QFont textFont() const;
    int symbolSide() const;

    PreviewMetadataTag m_tag;
};
