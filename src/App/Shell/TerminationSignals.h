#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into a signal on the main thread, so that an interrupt at the
// terminal or a polite kill quits like the Quit command: through the shutdown hook, with
// its watchdog. The handler only writes the signal's number to a pipe (all a handler may
// safely do); a notifier on the pipe's other end reads it in the event loop.
//
// One instance at a time; while it lives it owns the two signals' dispositions and gives
// the previous ones back when it goes.
class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    void terminationRequested(int signalNumber);

private:
    void readPending();

    int m_readEnd = -1;
    QSocketNotifier *m_notifier = nullptr;
};
