#pragma once

#include <QByteArray>
#include <QStringList>

class QString;

// Runs a system tool to its end. Extractors, the WordPerfect converter and the preview
// caches hold one of these rather than the concrete runner, so a test can script it.
class CommandRunning {
public:
    virtual ~CommandRunning() = default;

    // Runs executable (a path, never looked up in PATH, no shell) with the arguments
    // unchanged and returns its standard output. Blocks the calling thread; observes the
    // thread's current cancellation token. timeout is in seconds; negative counts as 0.
    // Throws CommandRunnerError, ExtractionError (output cap), PosixError (launch or
    // read failure) or CancellationError.
    virtual QByteArray run(const QString &executable, const QStringList &arguments, double timeout) const = 0;
};
