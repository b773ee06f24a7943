#pragma once

#include "Support/CancellationToken.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class CommandRunning;

// Runs one tool through runner on a thread of its own and suspends the calling coroutine
// until it ends; the caller continues on its own thread's event loop with the tool's
// standard output, or with run()'s exception exactly as thrown.
//
// A tool can run for minutes (a converter up to its time-out), so it never takes one of
// BlockingIOExecutor's two threads, which start-up and indexing need for short work.
// token is the run's current token: cancelling it stops the tool's whole process group
// within one polling pass plus the termination wait. When token is already cancelled,
// CancellationError is thrown and nothing is started.
QCoro::Task<QByteArray> runCommandOnOwnThread(std::shared_ptr<const CommandRunning> runner, QString executable,
                                              QStringList arguments, double timeout,
                                              CancellationToken token = CancellationToken::current());
