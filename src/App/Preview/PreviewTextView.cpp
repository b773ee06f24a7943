#include "PreviewTextView.h"

#include "DarkKnobScroller.h"

#include "App/Views/Controls/ControlFonts.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>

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
    page.setColor(QPalette::WindowText, QColor(0, 0, 0, 40));
    setPalette(page);
    DarkKnobScroller::install(*this);
    connect(&m_layoutPacer, &TextLayoutPacer::progressed, this, &PreviewTextView::layoutProgressed);
    replaceDocument(createDocument());
}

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
    QTextDocument *previous = m_document;
    replacement->setParent(this);
    m_document = replacement;
    m_firstVisibleHint = 0;
    m_layoutPacer.pace(replacement);
    setDocument(replacement);
    connect(replacement->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &PreviewTextView::visibleTextChanged);
    delete previous;
    emit visibleTextChanged();
}

void PreviewTextView::setMagnification(double magnification)
{
    if (m_magnification == magnification)
        return;
    m_magnification = magnification;
    QFont font = document()->defaultFont();
    font.setPointSizeF(ControlFonts::qtPointSize(basePointSize * magnification));
    document()->setDefaultFont(font);
    emit visibleTextChanged();
}

std::pair<qsizetype, qsizetype> PreviewTextView::visibleTextRange() const
{
    // Walked from the last answer by the blocks' rectangles rather than hit-tested: while a
    // long text is still being laid out, a hit test answers the end of what is laid out.
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    const qreal top = verticalScrollBar()->value();
    const qreal bottom = top + viewport()->height();
    QTextBlock block = document()->findBlock(int(m_firstVisibleHint));
    if (!block.isValid())
        block = document()->firstBlock();
    while (block.previous().isValid() && layout->blockBoundingRect(block).top() > top)
        block = block.previous();
    while (block.next().isValid() && layout->blockBoundingRect(block).bottom() < top)
        block = block.next();
    const QTextBlock first = block;
    while (block.next().isValid() && layout->blockBoundingRect(block).bottom() < bottom)
        block = block.next();
    m_firstVisibleHint = first.position();
    return {first.position(), block.position() + block.length()};
}

void PreviewTextView::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    emit visibleTextChanged();
}

void PreviewTextView::scrollContentsBy(int dx, int dy)
{
    QTextEdit::scrollContentsBy(dx, dy);
    emit visibleTextChanged();
}
