#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

class QWidget;

// Asks for one folder in the desktop's file dialog, modal to the parent's window and
// awaited, never run in a nested loop. Only folders can be chosen, one at a time.
namespace FolderChooser {

// The dialog's objectName, for the tests.
inline constexpr const char *dialogName = "folderChooser";

// `prompt` names the confirm button; `message`, when given, is the dialog's title, which
// otherwise is the prompt. The chosen folder's path; none when the person cancels, or
// when the parent goes away first.
QCoro::Task<std::optional<QString>> chooseDirectory(QWidget *parent, QString prompt,
                                                    std::optional<QString> message = std::nullopt);

}
