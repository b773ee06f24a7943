#pragma once

#include <qcoro/qcorotask.h>

#include <optional>

class QDialog;

// Sheets, alerts and panels open window-modal with open() and are awaited on finished,
// never run with exec(): a nested event loop would resume coroutines inside the call.
namespace Sheet {

// Shows the dialog modal to its parent window and deletes it once it has finished.
void present(QDialog *dialog);

// The dialog's result once it finishes; none when it is destroyed first.
QCoro::Task<std::optional<int>> finished(QDialog *dialog);

}
