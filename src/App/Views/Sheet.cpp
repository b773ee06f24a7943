#include "App/Views/Sheet.h"

#include <qcoro/qcorosignal.h>

#include <QDialog>
#include <QPointer>

#include <memory>

namespace {

// Turns "finished" and "destroyed", whichever comes first, into one signal that a coroutine
// can await; the dialog's own signal would never come for a dialog deleted unfinished.
class FinishRelay final : public QObject {
    Q_OBJECT

public:
    explicit FinishRelay(QDialog *dialog)
    {
        connect(dialog, &QDialog::finished, this, [this](int result) { emit ended(result); });
        connect(dialog, &QObject::destroyed, this, [this] { emit ended(std::nullopt); });
    }

signals:
    void ended(std::optional<int> result);
};

}

void Sheet::present(QDialog *dialog)
{
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

QCoro::Task<std::optional<int>> Sheet::finished(QDialog *dialog)
{
    const QPointer<QDialog> guard(dialog);
    if (!guard)
        co_return std::nullopt;
    const auto relay = std::make_unique<FinishRelay>(dialog);
    const std::optional<std::optional<int>> result = co_await qCoro(relay.get(), &FinishRelay::ended);
    co_return result.value_or(std::nullopt);
}

#include "Sheet.moc"
