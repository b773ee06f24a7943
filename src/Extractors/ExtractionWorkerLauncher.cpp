#include "Extractors/ExtractionWorker.h"

#include "Extractors/ExtractionInterrupted.h"
#include "Extractors/ExtractionWorkerEvent.h"
#include "Extractors/ExtractionWorkerRequest.h"
#include "Extractors/KeptWorkers.h"
#include "Extractors/WorkerEvents.h"
#include "Extractors/WorkerHost.h"
#include "Extractors/WorkerProcess.h"
#include "Extractors/WorkerStartExecutor.h"
#include "Model/ExtractionError.h"
#include "Model/JsonCoding.h"
#include "Model/PosixError.h"
#include "Model/TextUtilities.h"
#include "Query/UserCharacters.h"
#include "Support/BackgroundJob.h"
#include "Support/BootClock.h"
#include "Support/CancellationError.h"
#include "Support/LocalFileAvailability.h"
#include "Support/OCRWorkDeferred.h"
#include "Support/PipelinePhaseTimes.h"
#include "Support/WithBackgroundWork.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace ExtractionWorker {

namespace {

using namespace std::chrono_literals;

constexpr size_t readSize = 65'536;
// Output read in one go before the thread's other events have their turn: a worker whose
// answer is a long text keeps its pipe full, so reading until it runs dry could hold the
// thread (which may also draw the windows) for as long as the whole text takes.
constexpr qsizetype bytesPerTurn = 1'048'576;
// Event lines at least this long are decoded in background work.
constexpr qsizetype backgroundDecodingSize = 262'144;
// While a deferral test is given it is asked at least this often, as the reading loop
// would while the worker is silent.
constexpr auto deferralCheckInterval = 10ms;
// Without a pidfd the worker's exit has no event of its own and is polled.
constexpr auto exitPollInterval = 10ms;
// How long a worker may take to end on SIGTERM before SIGKILL, and then to end at all.
constexpr auto terminationGrace = 1s;
constexpr auto killWait = 1s;

QString timedOutMessage()
{
    return QStringLiteral("Document processing timed out; the helper was stopped. Completed OCR pages are saved.");
}

ExtractionError outputLimitError()
{
    return ExtractionError(QStringLiteral("Document processing exceeded its output limit"));
}

bool exceedsCharacterLimit(const QString &text)
{
    // Never fewer code units than characters: only a long text needs counting.
    return text.size() > TextUtilities::extractedTextCharacterLimit
        && UserCharacters::count(text) > TextUtilities::extractedTextCharacterLimit;
}

bool keepsWorkers(const LaunchOptions &options)
{
    return options.workerStart == WorkerStart::keptBetweenFiles;
}

QByteArray encodedRequest(const QString &sourcePath, const LaunchOptions &options)
{
    const Request request {
        .source = QUrl::fromLocalFile(sourcePath),
        .deep = options.deep,
        .checkpointRoot = QUrl::fromLocalFile(options.checkpointRoot),
        .keep = keepsWorkers(options),
    };
    return QByteArray::fromStdString(nlohmann::json(request).dump());
}

std::chrono::nanoseconds timeoutFor(const LaunchOptions &options)
{
    if (options.timeout)
        return *options.timeout;
    return options.deep ? std::chrono::nanoseconds(deepTimeout) : std::chrono::nanoseconds(defaultTimeout);
}

// A line of the worker's output in the pieces it was read in. A long line is joined where
// it is decoded, away from the reading thread: growing one buffer as the pieces come would
// copy all of it, into fresh memory, each time it outgrows its room.
class LineParts {
public:
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    void append(const char *bytes, qsizetype count)
    {
        if (count == 0)
            return;
        m_parts.append(QByteArray(bytes, count));
        m_size += count;
    }
    QByteArray joined() const
    {
        if (m_parts.size() == 1)
            return m_parts.first();
        QByteArray line;
        line.reserve(m_size);
        for (const QByteArray &part : m_parts)
            line.append(part);
        return line;
    }

private:
    QList<QByteArray> m_parts;
    qsizetype m_size = 0;
};

// The worker's output for one request: the line not yet ended and what the final events
// said.
struct EventStream {
    LineParts pendingLine;
    qint64 totalBytes = 0;
    std::optional<ExtractedDocument> result;
    std::optional<QString> error;
    // The worker has answered and waits for another request.
    bool waiting = false;
};

// How a worker's run for one request ended, beyond its document or failure.
struct Answer {
    // The worker gave its result or its own sentence, complete: what follows from it is
    // the file's, not the worker's.
    bool complete = false;
    // It then said that it waits for another request.
    bool waiting = false;
};

Event decodedEvent(const QByteArray &line)
{
    return JsonCoding::parse(std::string_view(line.constData(), size_t(line.size())),
                             QStringLiteral("an extraction worker event"))
        .get<Event>();
}

QCoro::Task<void> handleEvent(EventStream &stream, LineParts line, const LaunchOptions &options,
                              CancellationToken token)
{
    // A document's whole text comes as one line: decoding a book-length one holds a thread
    // for a tenth of a second, too long for the thread that also draws the windows.
    Event event;
    if (line.size() < backgroundDecodingSize) {
        event = decodedEvent(line.joined());
    } else {
        auto decoding = withBackgroundWork([line = std::move(line)] { return decodedEvent(line.joined()); }, token);
        event = co_await decoding;
    }
    if (stream.waiting || ((stream.result || stream.error) && !event.waiting))
        throw ExtractionError(QStringLiteral("Invalid helper response"));
    if (event.waiting) {
        if (!keepsWorkers(options) || !*event.waiting || !(stream.result || stream.error) || event.page
            || event.progress || event.result || event.error)
            throw ExtractionError(QStringLiteral("Invalid helper response"));
        stream.waiting = true;
        co_return;
    }
    if (event.page) {
        const IndexedPageText &page = *event.page;
        if (page.page < 0 || page.page >= page.totalPages || page.totalPages > pageCountLimit
            || exceedsCharacterLimit(page.text))
            throw ExtractionError(QStringLiteral("Invalid helper page"));
        if (options.onPage) {
            auto handling = options.onPage(std::move(*event.page));
            co_await handling;
        }
    }
    if (event.progress && options.onProgress)
        options.onProgress(*event.progress);
    stream.result = std::move(event.result);
    stream.error = std::move(event.error);
}

// Splits bytes at each line feed and handles every whole line in order; what follows the
// last line feed waits for the next read.
QCoro::Task<void> handleBytes(EventStream &stream, const char *bytes, qsizetype count, const LaunchOptions &options,
                              CancellationToken token)
{
    stream.totalBytes += count;
    if (stream.totalBytes > outputLimit || stream.pendingLine.size() + count > lineLimit)
        throw outputLimitError();
    const char *end = bytes + count;
    const char *start = bytes;
    while (const char *lineFeed = static_cast<const char *>(std::memchr(start, '\n', size_t(end - start)))) {
        stream.pendingLine.append(start, lineFeed - start);
        auto handling = handleEvent(stream, std::exchange(stream.pendingLine, {}), options, token);
        co_await handling;
        start = lineFeed + 1;
    }
    stream.pendingLine.append(start, end - start);
}

// Hands the worker its request and, unless it may be kept for another, closes its input,
// so it sees end of file right after it; a kept worker gets the request as a line. A pipe
// that cannot take the whole request at once is waited on as an event; a worker that does
// not take it within the time-out counts as timed out.
QCoro::Task<void> sendRequest(std::shared_ptr<WorkerProcess> process, std::shared_ptr<WorkerEvents> events,
                              QByteArray request, bool keep, std::chrono::nanoseconds timeout,
                              CancellationToken token)
{
    if (keep)
        request.append('\n');
    const BootClock::time_point deadline = BootClock::now() + timeout;
    qsizetype sent = 0;
    while (sent < request.size()) {
        token.throwIfCancelled();
        const qsizetype written = process->writeInput(request.constData() + sent, request.size() - sent);
        sent += written;
        if (written > 0)
            continue;
        const auto remaining = deadline - BootClock::now();
        if (remaining <= std::chrono::nanoseconds::zero())
            throw ExtractionError(timedOutMessage());
        events->watchInput(process->inputDescriptor());
        events->wakeAfter(remaining);
        co_await events->next();
    }
    events->stopInput();
    if (!keep)
        process->closeInput();
}

// Reads the worker's events up to its answer: for a worker that may be kept, up to its
// saying that it waits, or else to the end of its output and its exit.
QCoro::Task<ExtractedDocument> readEvents(std::shared_ptr<WorkerProcess> process, std::shared_ptr<WorkerEvents> events,
                                          LaunchOptions options, Answer &answer, CancellationToken token)
{
    const BootClock::time_point deadline = BootClock::now() + timeoutFor(options);
    events->watchOutput(process->outputDescriptor());
    events->watchExit(process->exitDescriptor());
    events->watchExit(process->reportDescriptor());
    std::vector<char> buffer(readSize);
    EventStream stream;
    bool endOfFile = false;
    qsizetype readThisTurn = 0;
    for (;;) {
        token.throwIfCancelled();
        if (options.shouldDefer && options.shouldDefer())
            throw OCRWorkDeferred();
        const BootClock::time_point now = BootClock::now();
        if (now >= deadline)
            throw ExtractionError(timedOutMessage());
        if (!endOfFile) {
            const ssize_t count = ::read(process->outputDescriptor(), buffer.data(), buffer.size());
            if (count > 0) {
                auto handling = handleBytes(stream, buffer.data(), count, options, token);
                co_await handling;
                if (stream.waiting)
                    break;
                readThisTurn += count;
                if (readThisTurn < bytesPerTurn)
                    continue;
            } else if (count == 0) {
                endOfFile = true;
                events->stopOutput();
                process->closeOutput();
            } else if (errno != EAGAIN && errno != EINTR) {
                throw PosixError::fromErrno(errno);
            }
        }
        if (endOfFile && !process->isRunning())
            break;
        std::chrono::nanoseconds wait = deadline - now;
        if (options.shouldDefer)
            wait = std::min<std::chrono::nanoseconds>(wait, deferralCheckInterval);
        if (process->exitDescriptor() < 0)
            wait = std::min<std::chrono::nanoseconds>(wait, exitPollInterval);
        events->armOutput();
        events->wakeAfter(wait);
        co_await events->next();
        readThisTurn = 0;
    }

    if (stream.waiting) {
        // Nothing may follow the word that it waits: a worker that went on is not sound.
        if (!stream.pendingLine.isEmpty())
            throw ExtractionError(QStringLiteral("Invalid helper response"));
        answer = {.complete = true, .waiting = true};
        if (stream.error)
            throw ExtractionError(*stream.error);
        if (exceedsCharacterLimit(stream.result->text))
            throw ExtractionError(QStringLiteral("Document processing exceeded its text limit"));
        co_return std::move(*stream.result);
    }
    if (stream.error) {
        answer.complete = true;
        throw ExtractionError(*stream.error);
    }
    // A complete result followed by the end of the stream is the worker's whole answer;
    // a host that is stopped, or gone, cannot add its status, and need not.
    std::optional<int> status = process->terminationStatus();
    if (stream.result && stream.pendingLine.isEmpty() && status.value_or(0) == 0) {
        answer.complete = true;
        if (exceedsCharacterLimit(stream.result->text))
            throw ExtractionError(QStringLiteral("Document processing exceeded its text limit"));
        co_return std::move(*stream.result);
    }
    // Without an answer only the status tells a crash from a lost host. The worker has
    // ended, so a host that is slow to report it is waited on; one that is stopped cannot
    // report it, and the file is tried again in a new host as if this one were lost.
    BootClock::time_point look = BootClock::now() + WorkerHost::answerWait;
    while (!status && !process->lostItsHost()) {
        token.throwIfCancelled();
        const BootClock::time_point now = BootClock::now();
        if (now >= look) {
            if (process->leaveHostIfStopped())
                break;
            look = now + WorkerHost::answerWait;
        }
        events->wakeAfter(look - now);
        co_await events->next();
        status = process->terminationStatus();
    }
    if (!status)
        throw ExtractionInterrupted();
    throw ExtractionError(QStringLiteral("Document processing helper exited unexpectedly (%1). The file can be retried.")
                              .arg(*status));
}

QCoro::Task<void> waitForExit(const std::shared_ptr<WorkerProcess> &process, const std::shared_ptr<WorkerEvents> &events,
                              std::chrono::nanoseconds limit)
{
    const BootClock::time_point end = BootClock::now() + limit;
    while (process->isRunning()) {
        const auto remaining = end - BootClock::now();
        if (remaining <= std::chrono::nanoseconds::zero())
            co_return;
        events->wakeAfter(process->exitDescriptor() < 0 ? std::min<std::chrono::nanoseconds>(remaining, exitPollInterval)
                                                        : remaining);
        co_await events->next();
    }
}

// Ends the worker and whatever it left running in its group. Cancellation cannot cut
// this short: it is how every way out ends.
QCoro::Task<void> stopWorker(std::shared_ptr<WorkerProcess> process, std::shared_ptr<WorkerEvents> events)
{
    events->stopInput();
    events->stopOutput();
    if (!process->ownsGroup() && !process->isRunning())
        co_return;
    const bool wasRunning = process->isRunning();
    process->signal(SIGTERM);
    if (wasRunning) {
        auto ending = waitForExit(process, events, terminationGrace);
        co_await ending;
    }
    process->signal(SIGKILL);
    auto killing = waitForExit(process, events, killWait);
    co_await killing;
}

// The document, or nothing when the worker lost its host before it answered, or when a
// kept worker failed in a way that the file must be read again to blame on it; and the
// worker, which tells whether the application itself ended that host.
struct Attempt {
    std::optional<ExtractedDocument> document;
    std::shared_ptr<WorkerProcess> process;
    bool readAgainInNewWorker = false;
};

// Whether a kept worker's failure may be an earlier file's doing rather than this one's.
// Its own sentence is about the file; a time-out is the file's own time, since the worker
// runs nothing else; the caller's cancellation and deferral are nobody's fault.
bool mayBeAnEarlierFilesDoing(const std::exception_ptr &failure, const Answer &answer)
{
    if (answer.complete)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const ExtractionError &error) {
        return error.message() != timedOutMessage();
    } catch (const CancellationError &) {
        return false;
    } catch (const OCRWorkDeferred &) {
        return false;
    } catch (...) {
        return true;
    }
}

QCoro::Task<Attempt> extractOnce(QByteArray request, LaunchOptions options, bool mayTakeKeptWorker,
                                 CancellationToken token)
{
    const bool keep = keepsWorkers(options);
    std::shared_ptr<WorkerProcess> process;
    if (keep && mayTakeKeptWorker)
        process = KeptWorkers::take(options.executable);
    const bool kept = process != nullptr;
    if (!process) {
        const PipelinePhaseTimes::Scope starting(PipelinePhaseTimes::Phase::workerStart);
        auto start = detail::awaitJobOn(
            WorkerStartExecutor::shared(),
            [executable = options.executable, how = options.workerStart] {
                return how == WorkerStart::spawnPerFile
                    ? std::make_shared<WorkerProcess>(executable, QString::fromLatin1(workerArgument))
                    : std::make_shared<WorkerProcess>(WorkerProcess::ForkedByHost {}, executable);
            },
            token);
        process = co_await start;
    }
    Attempt attempt;
    attempt.process = process;
    const PipelinePhaseTimes::Scope extracting(PipelinePhaseTimes::Phase::extraction);
    auto events = WorkerEvents::create(token);
    const QString executable = options.executable;
    Answer answer;
    std::exception_ptr failure;
    try {
        auto sending = sendRequest(process, events, request, keep, timeoutFor(options), token);
        co_await sending;
        auto reading = readEvents(process, events, std::move(options), answer, token);
        attempt.document = co_await reading;
    } catch (const ExtractionInterrupted &) {
    } catch (const PosixError &) {
        // A request the worker could not take because its host took it down is no fault
        // of the file either.
        if (!process->lostItsHost())
            failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (answer.waiting) {
        events->stopInput();
        events->stopOutput();
        KeptWorkers::keep(process, executable);
    } else {
        auto stopping = stopWorker(process, events);
        co_await stopping;
    }
    if (kept && !attempt.document && (!failure || mayBeAnEarlierFilesDoing(failure, answer))) {
        attempt.readAgainInNewWorker = true;
        co_return attempt;
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return attempt;
}

} // namespace

QCoro::Task<ExtractedDocument> extract(QString sourcePath, LaunchOptions options, CancellationToken token)
{
    token.throwIfCancelled();
    LocalFileAvailability::requireDownloaded(sourcePath);
    const QByteArray request = encodedRequest(sourcePath, options);
    if (request.size() > requestLimit)
        throw ExtractionError(QStringLiteral("Extraction path is too long"));

    // A worker that loses its host is no fault of the file: it is tried once more, in a new
    // host, unless the application let every host go. A kept worker's failure that may not
    // be the file's is tried again in a new worker, which does not count as an attempt.
    bool mayTakeKeptWorker = true;
    for (int attempt = 1;;) {
        auto running = extractOnce(request, options, mayTakeKeptWorker, token);
        Attempt outcome = co_await running;
        if (outcome.document)
            co_return std::move(*outcome.document);
        if (outcome.process->hostWasEnded())
            throw ExtractionInterrupted();
        if (outcome.readAgainInNewWorker) {
            mayTakeKeptWorker = false;
            continue;
        }
        if (attempt == 2)
            throw ExtractionInterrupted();
        ++attempt;
    }
}

void terminateAllWorkers()
{
    WorkerProcess::killAll(SIGKILL);
}

}
