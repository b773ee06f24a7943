/*
 * Builds a warning message box whose default button is the action and whose escape button is
 * Cancel, then shows it as a sheet. The coroutine suspends until the sheet finishes. The answer
 * comes from a shared flag that the click handler sets, so the box is never read after it closes.
 */
#include "App/Views/ActionConfirmation.h"

#include "App/Views/Sheet.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <memory>

QCoro::Task<bool> ActionConfirmation::confirm(QWidget *parent, QString title, QString detail, QString action)
{
    auto *alert = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, parent);
    alert->setObjectName(QStringLiteral("confirmation"));
    alert->setInformativeText(detail);
    QPushButton *confirmButton = alert->addButton(action, QMessageBox::AcceptRole);
    confirmButton->setObjectName(QLatin1String(actionButtonName));
    QPushButton *cancelButton = alert->addButton(QMessageBox::tr("Cancel"), QMessageBox::RejectRole);
    cancelButton->setObjectName(QLatin1String(cancelButtonName));
    // Return triggers the action and Escape triggers Cancel, so closing the box from the keyboard
    // counts as a refusal.
    alert->setDefaultButton(confirmButton);
    alert->setEscapeButton(cancelButton);

    // The alert is deleted once it closes, so the choice is noted as it is made.
    const auto confirmed = std::make_shared<bool>(false);
    QObject::connect(alert, &QMessageBox::buttonClicked, alert,
                     [confirmed, confirmButton](QAbstractButton *button) { *confirmed = button == confirmButton; });
    Sheet::present(alert);
    co_await Sheet::finished(alert);
    co_return *confirmed;
}
