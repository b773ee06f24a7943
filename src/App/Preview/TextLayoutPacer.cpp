#include "TextLayoutPacer.h"

#include <QAbstractEventDispatcher>
#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimerEvent>

#include <algorithm>

namespace {

bool hasLayout(const QTextBlock &block)
{
    return block.layout() && block.layout()->lineCount() > 0;
}

// The first block that is not laid out yet, or an invalid block when all are: the laid-out
// blocks are a prefix of the document, so a binary search over block numbers finds it.
QTextBlock firstBlockNotLaidOut(const QTextDocument &document)
{
    int low = 0;
    int high = document.blockCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (hasLayout(document.findBlockByNumber(middle)))
            low = middle + 1;
        else
            high = middle;
    }
    return document.findBlockByNumber(low);
}

}

TextLayoutPacer::TextLayoutPacer(QObject *parent)
    : QObject(parent)
{
    // Started again after each step rather than repeating: the layout's report of its grown
    // size, which the step restarts, is then due before the next step and is not put off
    // until the whole text is laid out.
    m_stepTimer.setSingleShot(true);
    m_stepTimer.setInterval(0);
    connect(&m_stepTimer, &QTimer::timeout, this, &TextLayoutPacer::step);
}

void TextLayoutPacer::pace(QTextDocument *document)
{
    m_stepTimer.stop();
    if (m_document)
        m_document->documentLayout()->removeEventFilter(this);
    m_document = document;
    if (m_document)
        m_document->documentLayout()->installEventFilter(this);
}

bool TextLayoutPacer::isLaidOut(qsizetype position) const
{
    if (!m_document)
        return true;
    const QTextBlock block = m_document->findBlock(int(position));
    return !block.isValid() || hasLayout(block);
}

bool TextLayoutPacer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Timer || !m_document || watched != m_document->documentLayout())
        return false;
    if (!isLazyLayoutTimer(watched, static_cast<QTimerEvent *>(event)->timerId()))
        return false;
    if (!m_stepTimer.isActive())
        m_stepTimer.start();
    return true;
}

// The layout runs two timers: the lazy layout's, which repeats until the document is laid
// out, and one that fires at once to report the grown size. Only the first is taken over.
bool TextLayoutPacer::isLazyLayoutTimer(QObject *layout, int timerId) const
{
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(layout->thread());
    if (!dispatcher)
        return false;
    const QList<QAbstractEventDispatcher::TimerInfo> timers = dispatcher->registeredTimers(layout);
    return std::any_of(timers.cbegin(), timers.cend(), [timerId](const QAbstractEventDispatcher::TimerInfo &timer) {
        return timer.timerId == timerId && timer.interval > 0;
    });
}

void TextLayoutPacer::step()
{
    if (!m_document)
        return;
    QAbstractTextDocumentLayout *layout = m_document->documentLayout();
    QElapsedTimer clock;
    clock.start();
    std::chrono::nanoseconds spent {0};
    std::chrono::nanoseconds lastStride {0};
    QTextBlock block = firstBlockNotLaidOut(*m_document);
    // Asking for a block's place lays the document out up to it, and a little past it, in
    // one of Qt's own strides; the next stride is taken only when one like the last still
    // fits in the budget.
    while (block.isValid() && spent + lastStride < stepBudget) {
        layout->blockBoundingRect(block);
        // A block the layout leaves alone (a document without a page size) ends the turns
        // until the layout's own timer asks again.
        if (!hasLayout(block))
            return;
        const std::chrono::nanoseconds now {clock.nsecsElapsed()};
        lastStride = now - spent;
        spent = now;
        while (block.isValid() && hasLayout(block))
            block = block.next();
    }
    if (block.isValid())
        m_stepTimer.start();
}
