#include "PdfPageText.h"

#include <poppler-qt6.h>

#include <algorithm>

namespace {

PdfCharacterBox boxOf(const QRectF &rect)
{
    return {float(rect.left()), float(rect.top()), float(rect.right()), float(rect.bottom())};
}

// Two boxes stand on one line when they overlap by at least half the lower one's height;
// superscripts and mixed type sizes stay on their line, the next line's words do not.
bool onOneLine(const QRectF &line, const PdfCharacterBox &box)
{
    const double overlap = std::min<double>(line.bottom(), box.bottom) - std::max<double>(line.top(), box.top);
    const double height = std::min<double>(line.height(), box.bottom - box.top);
    return overlap >= height / 2 && box.left >= line.left() - line.height();
}

}

PdfPageText::PdfPageText(QString text, QList<PdfCharacterBox> boxes)
    : m_text(std::move(text))
    , m_boxes(std::move(boxes))
{
    m_boxes.resize(m_text.size());
}

PdfPageText PdfPageText::fromTextBoxes(const std::vector<std::unique_ptr<Poppler::TextBox>> &words)
{
    QString text;
    QList<PdfCharacterBox> boxes;
    for (const std::unique_ptr<Poppler::TextBox> &word : words) {
        const QString wordText = word->text();
        // Poppler gives one box per code point; a character outside the basic plane takes
        // two UTF-16 units, both standing in its box.
        int codePoint = 0;
        const PdfCharacterBox wordBox = boxOf(word->boundingBox());
        for (qsizetype i = 0; i < wordText.size(); ++i) {
            const QRectF rect = word->charBoundingBox(codePoint);
            const PdfCharacterBox box = rect.isEmpty() ? wordBox : boxOf(rect);
            text.append(wordText.at(i));
            boxes.append(box);
            if (wordText.at(i).isHighSurrogate() && i + 1 < wordText.size()) {
                ++i;
                text.append(wordText.at(i));
                boxes.append(box);
            }
            ++codePoint;
        }
        if (word->hasSpaceAfter()) {
            text.append(u' ');
            boxes.append(PdfCharacterBox {});
        } else if (!word->nextWord()) {
            text.append(u'\n');
            boxes.append(PdfCharacterBox {});
        }
    }
    return PdfPageText(std::move(text), std::move(boxes));
}

QList<QRectF> PdfPageText::rectangles(PreviewTextRange range) const
{
    QList<QRectF> rectangles;
    const qsizetype end = std::min(range.end(), m_boxes.size());
    QRectF line;
    for (qsizetype i = std::max<qsizetype>(0, range.location); i < end; ++i) {
        const PdfCharacterBox &box = m_boxes.at(i);
        if (box.isNull())
            continue;
        if (line.isValid() && onOneLine(line, box)) {
            line = line.united(box.rect());
            continue;
        }
        if (line.isValid())
            rectangles.append(line);
        line = box.rect();
    }
    if (line.isValid())
        rectangles.append(line);
    return rectangles;
}
