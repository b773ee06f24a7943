#pragma once

#include <QObject>
#include <QPointer>
#include <QTextDocument>
#include <QTimer>

#include <chrono>

// Lays a long document out a few milliseconds at a time. Qt lays a document out lazily from
// a timer of its own, but each of its steps is twice the last, up to 200,000 characters: on a
// text of millions of characters one step holds the main thread for tens of milliseconds, and
// typing anywhere in the window stutters until the whole text is laid out. The pacer takes
// that timer's turns over and lays the text out from a zero timer of its own, each turn as
// many of Qt's short strides (some blocks and a screenful after them) as fit in stepBudget,
// at least one. Every other event is handled between two turns, so the layout goes on as
// fast as before, in the same order, but holds the thread only a few milliseconds at a time.
class TextLayoutPacer : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::microseconds stepBudget {4000};

    explicit TextLayoutPacer(QObject *parent = nullptr);

    // Paces the layout of document from now on, in place of the one paced before.
    void pace(QTextDocument *document);

    // Whether the text up to position is laid out, so that asking where it stands lays out
    // nothing more. Qt lays a document out from its start, so this holds for every position
    // before the first block not yet laid out.
    bool isLaidOut(qsizetype position) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isLazyLayoutTimer(QObject *layout, int timerId) const;
    void step();

    QPointer<QTextDocument> m_document;
    QTimer m_stepTimer;
};
