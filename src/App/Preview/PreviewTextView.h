#pragma once

#include "TextLayoutPacer.h"

#include <QPointer>
#include <QTextDocument>
#include <QTextEdit>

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

    // A document with the view's margins, type size and text options, for replaceDocument.
    // Filled before it is shown, a long text is laid out once rather than at each insertion.
    QTextDocument *createDocument() const;
    // Shows replacement, which the view then owns, in place of the current document.
    void replaceDocument(QTextDocument *replacement);

    // Whether the document is laid out up to position: placing it, its selection or the
    // view's scroll there costs no layout. A long document is laid out in short steps after
    // it is shown (TextLayoutPacer).
    bool isLaidOut(qsizetype position) const { return m_layoutPacer.isLaidOut(position); }

signals:
    // The shown stretch of text may have changed: scrolled, resized, rewrapped.
    void visibleTextChanged();
    // A further stretch of the document has been laid out.
    void layoutProgressed();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    double m_magnification = 1.0;
    TextLayoutPacer m_layoutPacer;
    QPointer<QTextDocument> m_document;
    // Where the last visible stretch began, so the next one is found from there.
    mutable qsizetype m_firstVisibleHint = 0;
};
