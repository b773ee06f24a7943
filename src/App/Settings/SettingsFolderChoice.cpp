/*
 * Asks the person for a folder or a backup file path through a QFileDialog shown as a sheet, and
 * awaits the dialog's close. Each function returns the chosen path, or nullopt when the dialog is
 * not accepted or no path was selected.
 */
#include "App/Settings/SettingsFolderChoice.h"

#include "App/Views/Sheet.h"

#include <QFileDialog>

QCoro::Task<std::optional<QString>> SettingsFolderChooser::chooseDirectory(QWidget *parent, QString prompt,
                                                                           std::optional<QString> message)
{
    // The title is the message when one is given, otherwise the prompt; the accept button always
    // reads the prompt.
    auto *dialog = new QFileDialog(parent, message.value_or(prompt));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setLabelText(QFileDialog::Accept, prompt);
    QString chosen;
    // chosen lives in the coroutine frame, so the lambda's reference stays valid while the dialog
    // is awaited.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [&chosen](const QString &path) { chosen = path; });
    Sheet::present(dialog);
    const std::optional<int> result = co_await Sheet::finished(dialog);
    if (result != QDialog::Accepted || chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen;
}

QCoro::Task<std::optional<QString>> SettingsFolderChooser::chooseBackupFile(QWidget *parent)
{
    auto *dialog = new QFileDialog(parent);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Overwrite confirmation is off, so picking an existing file returns it without asking.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->selectFile(QStringLiteral("Marovi-backup.sqlite3"));
    QString chosen;
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [&chosen](const QString &path) { chosen = path; });
    Sheet::present(dialog);
    const std::optional<int> result = co_await Sheet::finished(dialog);
    if (result != QDialog::Accepted || chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen;
}
