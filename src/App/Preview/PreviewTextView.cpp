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
    // A dark translucent knob on a light track, legible on the white page in either appearance.
    const QString scroller = QStringLiteral(
        "QScrollBar { background: rgb(235, 235, 235); border: none; }"
        "QScrollBar:vertical { width: 15px; }"
        "QScrollBar:horizontal { height: 15px; }"
        "QScrollBar::handle { background: rgba(89, 89, 89, 179); border-radius: 4px; margin: 3px; }"
        "QScrollBar::handle:vertical { min-height: 24px; }"
        "QScrollBar::handle:horizontal { min-width: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }");
    verticalScrollBar()->setStyleSheet(scroller);
    horizontalScrollBar()->setStyleSheet(scroller);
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
