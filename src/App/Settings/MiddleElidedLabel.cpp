/*
 * Elides one line of text in the middle to fit the label's width, keeping the whole text for the
 * tooltip and accessible name, and elides again after each resize or font change.
 */
#include "App/Settings/MiddleElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>

MiddleElidedLabel::MiddleElidedLabel(const QString &text, QWidget *parent)
    : QLabel(parent)
    , m_fullText(text)
{
    setTextFormat(Qt::PlainText);
    setToolTip(text);
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    elide();
}

QSize MiddleElidedLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

void MiddleElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void MiddleElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
}

void MiddleElidedLabel::elide()
{
    // The width is clamped to one pixel for a label that has not been laid out yet.
    const QString shown = fontMetrics().elidedText(m_fullText, Qt::ElideMiddle, std::max(contentsRect().width(), 1));
    if (shown != text())
        setText(shown);
}
