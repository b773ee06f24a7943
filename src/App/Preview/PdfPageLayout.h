#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <utility>

// Where the pages of a PDF stand in the preview's content: one below the other, each scaled
// by the zoom from its size in points, centred across the width, with a fixed gap between
// them and around them. Content coordinates are pixels from the top left of the content.
class PdfPageLayout {
public:
    static constexpr double defaultGap = 12;

    PdfPageLayout() = default;
    PdfPageLayout(QList<QSizeF> pageSizes, double zoom, double viewportWidth, double gap = defaultGap);

    qsizetype pageCount() const { return m_pageSizes.size(); }
    const QList<QSizeF> &pageSizes() const { return m_pageSizes; }
    double zoom() const { return m_zoom; }
    QSizeF contentSize() const { return m_contentSize; }
    QRectF pageRect(qsizetype pageIndex) const { return m_pageRects.at(pageIndex); }

    // The pages that meet rect, first and last (inclusive); none when no page does.
    std::optional<std::pair<qsizetype, qsizetype>> pagesIn(const QRectF &rect) const;
    // The page under point, or the nearest one when the point lies between or beside pages;
    // none without pages.
    std::optional<qsizetype> nearestPage(QPointF contentPoint) const;
    // A point of the content in the page's points, and back.
    QPointF toPage(qsizetype pageIndex, QPointF contentPoint) const;
    QPointF toContent(qsizetype pageIndex, QPointF pagePoint) const;
    QRectF toContent(qsizetype pageIndex, const QRectF &pageRect) const;

private:
    QList<QSizeF> m_pageSizes;
    QList<QRectF> m_pageRects;
    QSizeF m_contentSize;
    double m_zoom = 1.0;
};
