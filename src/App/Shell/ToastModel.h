#pragma once

#include "Support/CancellationSource.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>

// The short message at the bottom of the main window that confirms a finished action. It
// hides itself visibleDuration after the last message: a message that arrives while one
// shows replaces the text at once and starts the time again. The text stays after the
// toast hides; it is simply no longer shown.
class ToastModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)

public:
    using Sleep = std::function<QCoro::Task<void>(std::chrono::nanoseconds delay, CancellationToken token)>;

    static constexpr std::chrono::seconds visibleDuration {2};

    // `sleep` is the clock's seam; by default a real, cancellable sleep.
    explicit ToastModel(Sleep sleep = {}, QObject *parent = nullptr);
    ~ToastModel() override;

    const QString &message() const { return m_message; }
    bool isVisible() const { return m_visible; }

    void show(const QString &message);

signals:
    void messageChanged();
    void visibleChanged(bool visible);

private:
    static QCoro::Task<void> hideLater(QPointer<ToastModel> toast, Sleep sleep, CancellationToken token);
    void setVisible(bool visible);

    Sleep m_sleep;
    QString m_message;
    bool m_visible = false;
    CancellationSource m_dismissal;
};
