#pragma once

#include "PreviewTextRange.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

namespace Poppler {
class TextBox;
}

// Where one character of a page stands, in page points from the top left. Four floats
// rather than a QRectF of doubles: a long PDF holds millions of them.
struct PdfCharacterBox {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;

    // The characters the text gains between words and lines stand nowhere.
    bool isNull() const { return right <= left || bottom <= top; }
    QRectF rect() const { return QRectF(QPointF(left, top), QPointF(right, bottom)); }
};

// A page's text as finding sees it, put together from the same character boxes the page's
// highlights are drawn from: every UTF-16 unit of the text has a box, so a range found in
// the text is also a place on the page. Words are joined by a space where the page has one
// and lines end with a line feed; those joints have null boxes.
class PdfPageText {
public:
    PdfPageText() = default;
    PdfPageText(QString text, QList<PdfCharacterBox> boxes);

    // The text of Poppler's word boxes in their reading order.
    static PdfPageText fromTextBoxes(const std::vector<std::unique_ptr<Poppler::TextBox>> &words);

    const QString &text() const { return m_text; }
    const QList<PdfCharacterBox> &boxes() const { return m_boxes; }
    bool isEmpty() const { return m_text.isEmpty(); }

    // The rectangles that cover range on the page, in page points: one per stretch of a line,
    // so a match that runs over a line break is two rectangles and the gaps between its
    // words are covered. Empty when no character of the range stands anywhere.
    QList<QRectF> rectangles(PreviewTextRange range) const;

private:
    QString m_text;
    QList<PdfCharacterBox> m_boxes;
};
