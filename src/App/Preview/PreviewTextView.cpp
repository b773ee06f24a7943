/*
 * A read-only QTextEdit that stays usable while a long text is still being laid out.
 * replaceDocument swaps in documents made by createDocument, hands each one to TextLayoutPacer,
 * and connects layout growth to catchUpWithScroll and visibleTextChanged. blockAt,
 * visibleTextRange and characterAt find positions by walking block rectangles from
 * m_firstVisibleHint. A scroll target that the scroll bar cannot yet reach waits in
 * m_pendingScroll and is retried as the document grows. It is dropped on a resize or on any scroll
 * the view did not start itself.
 */
#include "PreviewTextView.h"

#include "DarkKnobScroller.h"

#include "App/Views/Controls/ControlFonts.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextLayout>

PreviewTextView::PreviewTextView(QWidget *parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setUndoRedoEnabled(false);
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    QPalette page = palette();
    page.setColor(QPalette::Base, Qt::white);
    page.setColor(QPalette::Text, Qt::black);
    // A plain Box frame draws with WindowText, so this translucent black gives a faint border.
    page.setColor(QPalette::WindowText, QColor(0, 0, 0, 40));
    setPalette(page);
    DarkKnobScroller::install(*this);
    replaceDocument(createDocument());
}

// The new document takes the current magnification and the current document's text options, so a
// replacement looks the same as the document it replaces.
QTextDocument *PreviewTextView::createDocument() const
{
    auto *created = new QTextDocument;
    created->setUndoRedoEnabled(false);
    created->setDocumentMargin(margin);
    QFont font = created->defaultFont();
    font.setPointSizeF(ControlFonts::qtPointSize(basePointSize * m_magnification));
    created->setDefaultFont(font);
    if (m_document)
        created->setDefaultTextOption(m_document->defaultTextOption());
    return created;
}

void PreviewTextView::replaceDocument(QTextDocument *replacement)
{
    // The previous document is deleted only after setDocument has moved the editor to the
    // replacement, so the editor never points at a deleted document.
    QTextDocument *previous = m_document;
    replacement->setParent(this);
    m_document = replacement;
    // The hint and the pending scroll refer to positions and heights in the old document, so both
    // are reset.
    m_firstVisibleHint = 0;
    m_pendingScroll.reset();
    m_layoutPacer.pace(replacement);
    setDocument(replacement);
    // Connected after the view's own handler, so the scroll range has grown by then.
    connect(replacement->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &PreviewTextView::catchUpWithScroll);
    connect(replacement->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &PreviewTextView::visibleTextChanged);
    delete previous;
    emit visibleTextChanged();
}

void PreviewTextView::setMagnification(double magnification)
{
    // This is an exact comparison; PreviewZoomCenter has already ignored tiny changes.
    if (m_magnification == magnification)
        return;
    m_magnification = magnification;
    QFont font = document()->defaultFont();
    font.setPointSizeF(ControlFonts::qtPointSize(basePointSize * magnification));
    document()->setDefaultFont(font);
    emit visibleTextChanged();
}

// Walked from the last answer by the blocks' rectangles rather than hit-tested: while a long
// text is still being laid out, a hit test answers the end of the document.
QTextBlock PreviewTextView::blockAt(qreal y) const
{
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    // The hint may lie past the end of a shorter new document, in which case findBlock gives an
    // invalid block and the walk starts from the first one.
    QTextBlock block = document()->findBlock(int(m_firstVisibleHint));
    if (!block.isValid())
        block = document()->firstBlock();
    // The walk goes back while the block starts below y, then forward while it ends above y, so
    // its cost grows with the distance from the last answer.
    while (block.previous().isValid() && layout->blockBoundingRect(block).top() > y)
        block = block.previous();
    while (block.next().isValid() && layout->blockBoundingRect(block).bottom() < y)
        block = block.next();
    return block;
}

std::pair<qsizetype, qsizetype> PreviewTextView::visibleTextRange() const
{
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    const qreal top = verticalScrollBar()->value();
    const qreal bottom = top + viewport()->height();
    const QTextBlock first = blockAt(top);
    QTextBlock block = first;
    // The walk stops at the first block reaching the viewport's bottom, so a partly visible last
    // block is included.
    while (block.next().isValid() && layout->blockBoundingRect(block).bottom() < bottom)
        block = block.next();
    // The hint is mutable so this const query can leave a starting point for the next call.
    m_firstVisibleHint = first.position();
    // position plus length includes the block's separator, giving an exclusive end.
    return {first.position(), block.position() + block.length()};
}

qsizetype PreviewTextView::characterAt(const QPoint &point) const
{
    // The scroll offsets are added to turn a viewport point into document coordinates.
    const QPointF inDocument(point.x() + horizontalScrollBar()->value(), point.y() + verticalScrollBar()->value());
    const QTextBlock block = blockAt(inDocument.y());
    const QPointF inBlock = inDocument - document()->documentLayout()->blockBoundingRect(block).topLeft();
    const QTextLayout *lines = block.layout();
    for (int i = 0; i < lines->lineCount(); ++i) {
        const QTextLine line = lines->lineAt(i);
        // The first line whose bottom lies below the point wins. The last line takes any point
        // below all lines, such as the block's bottom margin.
        if (inBlock.y() < line.rect().bottom() || i == lines->lineCount() - 1)
            return block.position() + line.xToCursor(inBlock.x());
    }
    // This is reached only when the block has no laid-out lines.
    return block.position();
}

void PreviewTextView::scrollVerticallyTo(int y)
{
    m_pendingScroll.reset();
    QScrollBar *scrollBar = verticalScrollBar();
    // m_scrolling marks this scroll as the view's own, so scrollContentsBy keeps the pending
    // target.
    m_scrolling = true;
    scrollBar->setValue(y);
    m_scrolling = false;
    // setValue clamps to the current maximum. Example: asked for 5000 with a maximum of 3000, the
    // value becomes 3000, and 5000 waits.
    if (scrollBar->value() < y)
        m_pendingScroll = y;
}

void PreviewTextView::catchUpWithScroll()
{
    if (!m_pendingScroll)
        return;
    // This runs scrollVerticallyTo again, which sets the target once more if the range is still
    // too short.
    scrollVerticallyTo(*m_pendingScroll);
    // Once the whole text is laid out, the range is final and stops where it stops.
    if (isLaidOut(document()->characterCount() - 1))
        m_pendingScroll.reset();
}

void PreviewTextView::resizeEvent(QResizeEvent *event)
{
    // The text rewraps; a height asked for before means another place now.
    m_pendingScroll.reset();
    QTextEdit::resizeEvent(event);
    emit visibleTextChanged();
}

void PreviewTextView::scrollContentsBy(int dx, int dy)
{
    // Any scroll the view did not start, such as the user's, cancels the catch-up.
    if (!m_scrolling)
        m_pendingScroll.reset();
    QTextEdit::scrollContentsBy(dx, dy);
    emit visibleTextChanged();
}
