#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

class QWidget;

// A warning alert that asks before an action that cannot be taken back: the title as its
// message, the detail below it, and the action's button first with "Cancel" beside it.
// The alert opens modal to the parent's window and is awaited, never run in a nested loop.
namespace ActionConfirmation {

// The action button's and the cancel button's objectNames.
inline constexpr const char *actionButtonName = "confirmation.action";
inline constexpr const char *cancelButtonName = "confirmation.cancel";

// True only when the person chose the action; false for "Cancel", Escape, or when the
// parent goes away first.
QCoro::Task<bool> confirm(QWidget *parent, QString title, QString detail, QString action);

}
