#pragma once

#include <qcoro/qcorotask.h>

// Lets a task that a button started run to its end without anyone awaiting it. An
// exception that escapes it would otherwise vanish with the task, so it is written to the
// system log with `what` naming the work.
void runDetached(QCoro::Task<void> task, const char *what);
