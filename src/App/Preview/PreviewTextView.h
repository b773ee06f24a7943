#pragma once

#include "TextLayoutPacer.h"

#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <optional>

// The read-only page of the text preview: black text on white in either appearance, 24
// points of margin, and a magnification that scales the type. Magnification is the
// document's font size, not a transform, so lines rewrap to the width as they grow.
class PreviewTextView : public QTextEdit {
    Q_OBJECT

public:
    static constexpr double basePointSize = 18.0;
    static constexpr double margin = 24.0;

    explicit PreviewTextView(QWidget *parent = nullptr);

    double magnification() const { return m_magnification; }
    // Scales the type without scrolling; PreviewZoomCenter keeps the centre in view.
    void setMagnification(double magnification);

    // The stretch of text in the viewport, widened to whole blocks: [start, end).
    std::pair<qsizetype, qsizetype> visibleTextRange() const;
    // The position of the character at point of the viewport, found in the laid-out text
    // around it; unlike cursorForPosition, right while a long text is still being laid out.
    qsizetype characterAt(const QPoint &point) const;

    // A document with the view's margins, type size and text options, for replaceDocument.
    // Filled before it is shown, a long text is laid out once rather than at each insertion.
    QTextDocument *createDocument() const;
    // Shows replacement, which the view then owns, in place of the current document.
    void replaceDocument(QTextDocument *replacement);

    // Scrolls the document's point at height y to the top of the viewport. While the text is
    // still being laid out, the scroll range lags behind the layout; the view then goes on
    // to y as the range grows, unless it is scrolled elsewhere first.
    void scrollVerticallyTo(int y);

    // Whether the document is laid out up to position: placing it, its selection or the
    // view's scroll there costs no layout. A long document is laid out in short steps after
    // it is shown (TextLayoutPacer).
    bool isLaidOut(qsizetype position) const { return m_layoutPacer.isLaidOut(position); }

signals:
    // The shown stretch of text may have changed: scrolled, resized, rewrapped, or laid out
    // further.
    void visibleTextChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // The block at height y of the document, walked to from the last visible one.
    QTextBlock blockAt(qreal y) const;

    void catchUpWithScroll();

    double m_magnification = 1.0;
    TextLayoutPacer m_layoutPacer;
    std::optional<int> m_pendingScroll;
    bool m_scrolling = false;
    QPointer<QTextDocument> m_document;
    // Where the last visible stretch began, so the next one is found from there.
    mutable qsizetype m_firstVisibleHint = 0;
};
