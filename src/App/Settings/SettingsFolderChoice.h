#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// How the settings pages ask for a folder: the parent, the confirm button's prompt and an
// optional message; the chosen folder's path, or none when the person cancels.
using SettingsFolderChoice =
    std::function<QCoro::Task<std::optional<QString>>(QWidget *parent, QString prompt, std::optional<QString> message)>;

// Where a database backup goes: the parent; the new file's path, or none when the person
// cancels.
using SettingsBackupChoice = std::function<QCoro::Task<std::optional<QString>>(QWidget *parent)>;

namespace SettingsFolderChooser {

// The desktop's folder dialog, modal to the parent's window and awaited.
QCoro::Task<std::optional<QString>> chooseDirectory(QWidget *parent, QString prompt,
                                                    std::optional<QString> message);

// The desktop's save dialog proposing "Marovi-backup.sqlite3". It does not ask to replace
// an existing file: the store never writes over one and says so.
QCoro::Task<std::optional<QString>> chooseBackupFile(QWidget *parent);

}
