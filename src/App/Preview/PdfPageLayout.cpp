/*
 * Computes each page's rectangle in content pixels once, in the constructor: sizes are scaled by
 * zoom and rounded up, pages are stacked from the top with a gap above, between and below them,
 * and each is centred in a width that is the viewport's or the widest page plus two gaps,
 * whichever is larger. The queries rely on the rectangles being ordered by top and binary-search
 * them; the conversions map linearly between a page's points and its rectangle.
 */
#include "PdfPageLayout.h"

#include <algorithm>
#include <cmath>

PdfPageLayout::PdfPageLayout(QList<QSizeF> pageSizes, double zoom, double viewportWidth, double gap)
    : m_pageSizes(std::move(pageSizes))
    , m_zoom(zoom)
{
    double widest = 0;
    for (const QSizeF &size : m_pageSizes)
        widest = std::max(widest, std::ceil(size.width() * zoom));
    // Example: pages 612 points wide at zoom 1.5 are 918 pixels; with gap 12 and an 800 pixel
    // viewport the content is 942 wide and pages start at x 12, while with a 1200 pixel viewport
    // they start at floor(282 / 2) = 141.
    const double width = std::max(viewportWidth, widest + 2 * gap);
    double top = gap;
    m_pageRects.reserve(m_pageSizes.size());
    for (const QSizeF &size : m_pageSizes) {
        const double pageWidth = std::ceil(size.width() * zoom);
        const double pageHeight = std::ceil(size.height() * zoom);
        m_pageRects.append(QRectF(std::floor((width - pageWidth) / 2), top, pageWidth, pageHeight));
        top += pageHeight + gap;
    }
    // Without pages the size is an empty QSizeF rather than the width by one gap.
    m_contentSize = m_pageSizes.isEmpty() ? QSizeF() : QSizeF(width, top);
}

std::optional<std::pair<qsizetype, qsizetype>> PdfPageLayout::pagesIn(const QRectF &rect) const
{
    // The pages stand in order from the top, so the first page whose bottom reaches the rect
    // and the first whose top lies below it bound the answer.
    const auto first = std::lower_bound(m_pageRects.begin(), m_pageRects.end(), rect.top(),
                                        [](const QRectF &page, double top) { return page.bottom() < top; });
    const auto end = std::upper_bound(first, m_pageRects.end(), rect.bottom(),
                                      [](double bottom, const QRectF &page) { return bottom < page.top(); });
    if (first == end)
        return std::nullopt;
    // end lies past the last page that meets rect, hence the minus one; the comparisons are
    // strict, so a page that only touches the rect's edge counts.
    return std::pair(qsizetype(first - m_pageRects.begin()), qsizetype(end - m_pageRects.begin()) - 1);
}

std::optional<qsizetype> PdfPageLayout::nearestPage(QPointF contentPoint) const
{
    if (m_pageRects.isEmpty())
        return std::nullopt;
    const auto below = std::lower_bound(m_pageRects.begin(), m_pageRects.end(), contentPoint.y(),
                                        [](const QRectF &page, double y) { return page.bottom() < y; });
    // A point below every page goes to the last page; index 0 takes any point above the first
    // page, and a point at or below below's top lies within that page's height.
    if (below == m_pageRects.end())
        return m_pageRects.size() - 1;
    const qsizetype index = below - m_pageRects.begin();
    if (index == 0 || contentPoint.y() >= below->top())
        return index;
    // In the gap above page index: the nearer of the two edges.
    const double toBelow = below->top() - contentPoint.y();
    const double toAbove = contentPoint.y() - m_pageRects.at(index - 1).bottom();
    // A point equally far from both edges goes to the lower page.
    return toAbove < toBelow ? index - 1 : index;
}

QPointF PdfPageLayout::toPage(qsizetype pageIndex, QPointF contentPoint) const
{
    const QRectF page = m_pageRects.at(pageIndex);
    const QSizeF size = m_pageSizes.at(pageIndex);
    // Scaling by the rectangle's own size rather than by zoom absorbs the rounding up: a 612 point
    // page at zoom 1.5 is 918 pixels, and its right edge maps back to exactly 612.
    return QPointF((contentPoint.x() - page.left()) * size.width() / page.width(),
                   (contentPoint.y() - page.top()) * size.height() / page.height());
}

QPointF PdfPageLayout::toContent(qsizetype pageIndex, QPointF pagePoint) const
{
    const QRectF page = m_pageRects.at(pageIndex);
    const QSizeF size = m_pageSizes.at(pageIndex);
    return QPointF(page.left() + pagePoint.x() * page.width() / size.width(),
                   page.top() + pagePoint.y() * page.height() / size.height());
}

QRectF PdfPageLayout::toContent(qsizetype pageIndex, const QRectF &pageRect) const
{
    // Mapping the two corners is enough, since each axis scales on its own and the rectangle stays
    // aligned with the axes.
    return QRectF(toContent(pageIndex, pageRect.topLeft()), toContent(pageIndex, pageRect.bottomRight()));
}
