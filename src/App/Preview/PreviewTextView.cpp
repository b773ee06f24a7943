#include "PreviewTextView.h"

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
    document()->setDocumentMargin(margin);
    QPalette page = palette();
    page.setColor(QPalette::Base, Qt::white);
    page.setColor(QPalette::Text, Qt::black);
    page.setColor(QPalette::WindowText, QColor(0, 0, 0, 40));
    setPalette(page);
    QFont font = document()->defaultFont();
    font.setPointSizeF(basePointSize);
    document()->setDefaultFont(font);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &PreviewTextView::visibleTextChanged);
}

void PreviewTextView::setMagnification(double magnification)
{
    if (m_magnification == magnification)
        return;
    m_magnification = magnification;
    QFont font = document()->defaultFont();
    font.setPointSizeF(basePointSize * magnification);
    document()->setDefaultFont(font);
    emit visibleTextChanged();
}

std::pair<qsizetype, qsizetype> PreviewTextView::visibleTextRange() const
{
    const QRect area = viewport()->rect();
    const QTextBlock first = cursorForPosition(area.topLeft()).block();
    const QTextBlock last = cursorForPosition(area.bottomRight()).block();
    return {first.position(), last.position() + last.length()};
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
