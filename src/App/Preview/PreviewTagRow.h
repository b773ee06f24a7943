#pragma once

#include "App/Preview/PreviewMetadataTag.h"

#include <QList>
#include <QWidget>

class PreviewMetadataTagView;

// The header's tags side by side, 14 pixels apart and centred on their line. Tags that do
// not fit the width go on to a further line, so a narrow pane shows every fact whole.
class PreviewTagRow final : public QWidget {
    Q_OBJECT

public:
    static constexpr int spacing = 14;
    static constexpr int lineSpacing = 6;

    explicit PreviewTagRow(QWidget *parent = nullptr);

    void setTags(const QList<PreviewMetadataTag> &tags);
    const QList<PreviewMetadataTag> &tags() const { return m_tags; }
    // How many lines the tags take at the present width.
    int lineCount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The place of each tag at width, and the height and the number of lines they take.
    QList<QRect> placements(int width, int *height = nullptr, int *lines = nullptr) const;
    void placeTags();

    QList<PreviewMetadataTag> m_tags;
    QList<PreviewMetadataTagView *> m_views;
};
