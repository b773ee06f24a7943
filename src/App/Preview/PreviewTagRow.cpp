/*
 * Lays out a list of tag views in rows that wrap at the widget's width, and answers Qt's
 * height-for-width questions for them. setTags rebuilds one child view per tag. placements turns
 * the views' size hints into rectangles, and sizeHint, heightForWidth, lineCount and placeTags all
 * take their answers from it, so the geometry is worked out one way only. resizeEvent places the
 * children again whenever the width changes.
 */
#include "App/Preview/PreviewTagRow.h"

#include "App/Preview/PreviewMetadataTagView.h"

#include <algorithm>

PreviewTagRow::PreviewTagRow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("previewHeader.tags"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets the parent layout give the row more height as its tags wrap onto
    // further lines.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PreviewTagRow::setTags(const QList<PreviewMetadataTag> &tags)
{
    // An equal list keeps the existing views, so repeating an update does not recreate the
    // children.
    if (tags == m_tags)
        return;
    m_tags = tags;
    // m_views must stay in the order of m_tags, because placeTags pairs each view with the
    // placement at the same index.
    qDeleteAll(m_views);
    m_views.clear();
    for (const PreviewMetadataTag &tag : tags) {
        auto *view = new PreviewMetadataTagView(tag, this);
        m_views.append(view);
        view->show();
    }
    placeTags();
    updateGeometry();
}

QList<QRect> PreviewTagRow::placements(int width, int *height, int *lines) const
{
    QList<QRect> places;
    int x = 0;
    int y = 0;
    int lineHeight = 0;
    QList<int> lineStarts {0};
    for (const PreviewMetadataTagView *view : m_views) {
        const QSize size = view->sizeHint();
        // A tag wraps only when it is not first on its line, so a tag wider than the row gets a
        // line to itself instead of wrapping forever. Example: at width 100 with tags 60 and 50
        // wide, the second would start at 74, and 74 + 50 > 100, so it moves down by 60's height
        // plus 6.
        if (x > 0 && x + size.width() > width) {
            y += lineHeight + lineSpacing;
            x = 0;
            lineHeight = 0;
            lineStarts.append(int(places.size()));
        }
        // The width is capped at the row width, and at least 1, so an oversized tag does not run
        // past the row's edge.
        places.append(QRect(QPoint(x, y), QSize(std::min(size.width(), std::max(width, 1)), size.height())));
        x += size.width() + spacing;
        lineHeight = std::max(lineHeight, size.height());
    }
    // Each tag centred on the height of its line.
    lineStarts.append(int(places.size()));
    // lineStarts holds the first index of each line plus a final entry equal to the count, so line
    // n spans [lineStarts[n], lineStarts[n+1]). A tag 14 high on a line whose tallest tag is 20
    // moves down by 3.
    for (int line = 0; line + 1 < lineStarts.size(); ++line) {
        int tallest = 0;
        for (int i = lineStarts[line]; i < lineStarts[line + 1]; ++i)
            tallest = std::max(tallest, places[i].height());
        for (int i = lineStarts[line]; i < lineStarts[line + 1]; ++i)
            places[i].translate(0, (tallest - places[i].height()) / 2);
    }
    // The height is the last line's top plus its tallest tag.
    if (height)
        *height = places.isEmpty() ? 0 : y + lineHeight;
    // With no tags, lineStarts is {0, 0}, which would count one line, so the empty case is given 0
    // explicitly.
    if (lines)
        *lines = places.isEmpty() ? 0 : int(lineStarts.size()) - 1;
    return places;
}

int PreviewTagRow::lineCount() const
{
    int lines = 0;
    placements(width(), nullptr, &lines);
    return lines;
}

QSize PreviewTagRow::sizeHint() const
{
    int width = 0;
    for (const PreviewMetadataTagView *view : m_views)
        width += view->sizeHint().width();
    // Spacing is counted once between each adjacent pair, so this width fits every tag on one
    // line.
    width += spacing * std::max<int>(0, int(m_views.size()) - 1);
    return QSize(width, heightForWidth(width));
}

QSize PreviewTagRow::minimumSizeHint() const
{
    int widest = 0;
    for (const PreviewMetadataTagView *view : m_views)
        widest = std::max(widest, view->minimumSizeHint().width());
    // The minimum width is capped at 120 so that one long tag does not force the pane wide, since
    // placements narrows oversized tags anyway.
    return QSize(std::min(widest, 120), heightForWidth(sizeHint().width()));
}

int PreviewTagRow::heightForWidth(int width) const
{
    int height = 0;
    placements(width, &height);
    return height;
}

void PreviewTagRow::placeTags()
{
    const QList<QRect> places = placements(width());
    for (qsizetype i = 0; i < m_views.size(); ++i)
        m_views[i]->setGeometry(places[i]);
}

void PreviewTagRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeTags();
}
