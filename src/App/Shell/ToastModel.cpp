/*
 * Shows a message and hides it after visibleDuration. Each show replaces the text, sets the toast
 * visible, cancels the previous dismissal and starts a detached coroutine. That coroutine sleeps,
 * then hides the toast unless its token was cancelled or the model is gone.
 */
#include "App/Shell/ToastModel.h"

#include "App/Views/DetachedTask.h"
#include "Support/CancellationError.h"
#include "Support/SleepFor.h"

ToastModel::ToastModel(Sleep sleep, QObject *parent)
    : QObject(parent)
    , m_sleep(sleep ? std::move(sleep) : Sleep(&sleepFor))
{
}

ToastModel::~ToastModel()
{
    // Cancelling here stops a pending dismissal; the QPointer still guards a sleep that wakes
    // after the model is gone.
    m_dismissal.cancel();
}

void ToastModel::show(const QString &message)
{
    if (m_message != message) {
        m_message = message;
        emit messageChanged();
    }
    setVisible(true);
    // Only the newest message's dismissal may hide the toast.
    m_dismissal.cancel();
    m_dismissal = CancellationSource();
    runDetached(hideLater(QPointer<ToastModel>(this), m_sleep, m_dismissal.token()), "Hiding the toast");
}

QCoro::Task<void> ToastModel::hideLater(QPointer<ToastModel> toast, Sleep sleep, CancellationToken token)
{
    try {
        co_await sleep(visibleDuration, token);
    } catch (const CancellationError &) {
        co_return;
    }
    if (token.isCancelled() || !toast)
        co_return;
    toast->setVisible(false);
}

void ToastModel::setVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    emit visibleChanged(visible);
}
