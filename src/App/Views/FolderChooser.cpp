/*
 * Builds a folder-only open dialog, shows it as a sheet on the parent, and awaits its end. The
 * path is captured when fileSelected fires. It is returned only if the dialog ends accepted; a
 * cancel, or an end reported without a result, gives none.
 */
#include "App/Views/FolderChooser.h"

#include "App/Views/Sheet.h"

#include <QFileDialog>

#include <memory>

QCoro::Task<std::optional<QString>> FolderChooser::chooseDirectory(QWidget *parent, QString prompt,
                                                                   std::optional<QString> message)
{
    auto *dialog = new QFileDialog(parent, message.value_or(prompt));
    dialog->setObjectName(QLatin1String(dialogName));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setLabelText(QFileDialog::Accept, prompt);

    // The dialog is deleted once it closes, so the choice is noted as it is made.
    const auto chosen = std::make_shared<std::optional<QString>>();
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen](const QString &path) {
        // An empty selection leaves the choice unset, so an accepted dialog with no path still
        // gives none.
        if (!path.isEmpty())
            *chosen = path;
    });
    Sheet::present(dialog);
    const std::optional<int> result = co_await Sheet::finished(dialog);
    // A nullopt result never equals Accepted, so it takes the cancel branch.
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    co_return *chosen;
}
