#include "Support/CommandRunner.h"

#include "Model/ExtractionError.h"
#include "Model/PosixError.h"
#include "Support/CancellationToken.h"
#include "Support/ChildProcess.h"
#include "Support/CommandRunnerError.h"

#include <QString>
#include <QStringDecoder>

#include <cerrno>
#include <chrono>

#include <poll.h>
#include <unistd.h>

namespace {

constexpr int readsPerPass = 16;
constexpr size_t readSize = 16'384;
constexpr int passMilliseconds = 10;

// Reads what the pipe holds now, at most 16 reads per call so that the other pipe and
// the deadline get their turn. Returns false once the pipe is at end of file.
bool drain(int fd, QByteArray &buffer)
{
    char chunk[readSize];
    for (int read = 0; read < readsPerPass; ++read) {
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count == 0)
            return false;
        if (count < 0) {
            if (errno == EAGAIN || errno == EINTR)
                return true;
            throw PosixError::fromErrno(errno);
        }
        if (buffer.size() + count > CommandRunner::outputLimit)
            throw ExtractionError(QStringLiteral("Command output exceeds the 32 MB limit"));
        buffer.append(chunk, count);
    }
    return true;
}

// Waits up to one pass for either open pipe to become readable; with both closed it
// simply sleeps the pass, while the tool itself has not exited yet.
void waitOnePass(int output, int error)
{
    pollfd fds[2];
    nfds_t count = 0;
    for (const int fd : {output, error}) {
        if (fd >= 0)
            fds[count++] = pollfd{fd, POLLIN, 0};
    }
    ::poll(fds, count, passMilliseconds);
}

QString standardErrorText(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return QStringLiteral("unknown error");
    return text.trimmed();
}

std::chrono::steady_clock::time_point deadlineAfter(double timeout)
{
    using namespace std::chrono;
    const auto now = steady_clock::now();
    // NaN and negative values count as 0; anything beyond a century as no limit, since
    // converting it would overflow the clock's representation.
    if (!(timeout > 0))
        return now;
    if (timeout > 3.2e9)
        return steady_clock::time_point::max();
    return now + duration_cast<steady_clock::duration>(duration<double>(timeout));
}

} // namespace

QByteArray CommandRunner::run(const QString &executable, const QStringList &arguments, double timeout) const
{
    const CancellationToken token = CancellationToken::current();
    ChildProcess child(executable, arguments);
    const auto deadline = deadlineAfter(timeout);
    QByteArray output;
    QByteArray errors;
    try {
        while (child.outputDescriptor() >= 0 || child.errorDescriptor() >= 0 || child.isRunning()) {
            token.throwIfCancelled();
            if (std::chrono::steady_clock::now() >= deadline)
                throw CommandRunnerError::timedOut(executable);
            if (child.outputDescriptor() >= 0 && !drain(child.outputDescriptor(), output))
                child.closeOutput();
            if (child.errorDescriptor() >= 0 && !drain(child.errorDescriptor(), errors))
                child.closeError();
            if (child.outputDescriptor() >= 0 || child.errorDescriptor() >= 0 || child.isRunning())
                waitOnePass(child.outputDescriptor(), child.errorDescriptor());
        }
    } catch (...) {
        child.terminate();
        throw;
    }
    const int status = child.waitForExit();
    if (status != 0)
        throw CommandRunnerError::nonZeroExit(executable, status, standardErrorText(errors));
    return output;
}
