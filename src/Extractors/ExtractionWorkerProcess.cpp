#include "Extractors/ExtractionWorkerProcess.h"

#include "Extractors/DocumentExtractor.h"
#include "Extractors/ExtractionWorker.h"
#include "Extractors/ExtractionWorkerEvent.h"
#include "Extractors/ExtractionWorkerRequest.h"
#include "Extractors/ImageDocumentExtractor.h"
#include "Extractors/ParentProcessWatch.h"
#include "Extractors/PDFDocumentExtractor.h"
#include "Extractors/StandardExtractionRegistry.h"
#include "Model/ExtractionError.h"
#include "Model/JsonCoding.h"
#include "Model/MaroviError.h"
#include "Model/PosixError.h"
#include "Support/ChildProcess.h"
#include "Support/ProcessSpawn.h"
#include "Support/ProcessStatFields.h"

#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ExtractionWorker {

namespace {

constexpr size_t stdinReadSize = 4'096;
// Utility priority: behind the interface, ahead of idle work, as the application's own
// background queues run.
constexpr int utilityNice = 10;

// Where events go: a private copy of the standard output the worker was started with.
int eventDescriptor = STDOUT_FILENO;

// Libraries print a warning on standard output now and then, and one stray line in the
// event stream would fail the whole run. So events get a private copy of the pipe, kept
// from the tools the worker starts, and standard output itself joins standard error (the
// null device under the launcher).
void separateEventStream()
{
    const int events = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (events < 0)
        return;
    if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        ::close(events);
        return;
    }
    eventDescriptor = events;
}

// One whole line per event, written straight to the pipe with no buffer of our own, so
// an event is complete on the pipe before the next one starts and nothing is lost when
// the process ends right after its final event. An event carries exactly one field.
template<typename Field>
void writeEvent(std::optional<Field> Event::*field, Field value)
{
    Event event;
    event.*field = std::move(value);
    std::string line = nlohmann::json(event).dump();
    line.push_back('\n');
    size_t written = 0;
    while (written < line.size()) {
        const ssize_t count = ::write(eventDescriptor, line.data() + written, line.size() - written);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw PosixError::fromErrno(errno);
        }
        written += size_t(count);
    }
}

// The requests on standard input, a line each; the last may end with the input instead of
// a line feed. Bytes read past a line feed wait for the next request.
class RequestReader {
public:
    // The next request's bytes without its line feed; nothing once the input has ended, or
    // when no byte arrived within idleLimit (none: no limit). The first request is never
    // nothing, so that an empty input reads as a request that cannot be decoded.
    std::optional<QByteArray> next(std::optional<std::chrono::milliseconds> idleLimit)
    {
        const bool first = !m_started;
        m_started = true;
        for (;;) {
            if (const qsizetype end = m_pending.indexOf('\n'); end >= 0) {
                QByteArray line = m_pending.left(end);
                m_pending.remove(0, end + 1);
                return checked(std::move(line));
            }
            checked(m_pending);
            if (m_ended)
                break;
            if (idleLimit && m_pending.isEmpty() && !becomesReadable(*idleLimit))
                return std::nullopt;
            char chunk[stdinReadSize];
            const ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                throw PosixError::fromErrno(errno);
            }
            if (count == 0)
                m_ended = true;
            m_pending.append(chunk, count);
        }
        if (m_pending.isEmpty() && !first)
            return std::nullopt;
        return std::exchange(m_pending, {});
    }

private:
    static QByteArray checked(QByteArray line)
    {
        if (line.size() > requestLimit)
            throw ExtractionError(QStringLiteral("Invalid extraction request"));
        return line;
    }

    static bool becomesReadable(std::chrono::milliseconds limit)
    {
        pollfd input {STDIN_FILENO, POLLIN, 0};
        int ready;
        do
            ready = ::poll(&input, 1, int(limit.count()));
        while (ready < 0 && errno == EINTR);
        return ready != 0;
    }

    QByteArray m_pending;
    bool m_started = false;
    bool m_ended = false;
};

Request decodedRequest(const QByteArray &bytes)
{
    return JsonCoding::parse(std::string_view(bytes.constData(), size_t(bytes.size())),
                             QStringLiteral("an extraction request"))
        .get<Request>();
}

// The extension as a file manager sees it: nothing for "README" or ".profile".
QString lowerCasedExtension(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1).toLower();
}

QString description(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const MaroviError &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("The document could not be read.");
    }
}

void writeProgress(const OCRProgress &progress)
{
    try {
        writeEvent(&Event::progress, progress);
    } catch (const std::exception &) {
        // A lost progress line costs nothing: the next one, or the result, follows.
    }
}

void writePage(const IndexedPageText &page)
{
    writeEvent(&Event::page, page);
}

// Anything but a regular file or a document package (a FIFO, a device, a socket) could
// block its reader for ever or never end, so it is refused from its status before any
// reader opens it. A symbolic link counts as what it points to, since the readers follow it.
void requireFileOrPackage(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        throw PosixError::fromErrno(errno);
    if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))
        throw ExtractionError(QStringLiteral("Unsupported file type"));
}

// Every extractor runs right here, on the worker's only thread of its own, and without a
// deadline: the application's time limit bounds the worker, and nothing else needs the
// thread meanwhile. PDFs and images report pages and progress as they go.
ExtractedDocument extractFile(const Request &request)
{
    const QString path = request.source.toLocalFile();
    requireFileOrPackage(path);
    const QString extension = lowerCasedExtension(path);
    const QString checkpointRoot = request.checkpointRoot.toLocalFile();
    if (extension == QLatin1String("pdf")) {
        return PDFDocumentExtractor(request.deep ? PDFDocumentExtractor::unlimitedOCRPages : 1, true, checkpointRoot, {},
                                    &writeProgress, &writePage)
            .extract(path, CancellationToken());
    }
    if (ImageDocumentExtractor::extensions().contains(extension))
        return ImageDocumentExtractor(request.deep, checkpointRoot, {}, &writeProgress, &writePage)
            .extract(path, CancellationToken());
    const std::shared_ptr<const DocumentExtractor> extractor = StandardExtractionRegistry::inProcessExtractor(extension);
    if (!extractor)
        throw ExtractionError(QStringLiteral("Unsupported file type"));
    return extractor->extract(path, CancellationToken());
}

// How many threads the process runs now, from the kernel's own count; 0 when it cannot be
// read.
long threadCount()
{
    const std::optional<ProcessStatFields> stat = ProcessStatFields::readOwn();
    return stat ? stat->number(20) : 0;
}

// Whether a child of this process exists, running or ended but not yet reaped.
bool hasChildren()
{
    siginfo_t info {};
    int result;
    do
        result = ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT);
    while (result < 0 && errno == EINTR);
    return !(result < 0 && errno == ECHILD);
}

long residentBytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "re")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * ::sysconf(_SC_PAGESIZE);
}

// What a worker that would take another file must still be: what it was before its first
// file. A tool it started (or what that tool left behind, which stays in the worker's
// group), a library's thread, or memory a file left in use would otherwise live on into the
// next file, and a failure there could no longer be told from the file's own.
class Soundness {
public:
    Soundness()
        : m_threads(threadCount())
    {
    }

    // Whether the worker may take another file after the one it has answered.
    bool allowsAnother(unsigned long spawnsBefore)
    {
        ++m_served;
        return m_served < filesPerWorker && ProcessSpawn::attempts() == spawnsBefore && m_threads > 0
            && threadCount() == m_threads && !hasChildren() && residentBytes() <= residentLimit;
    }

private:
    // Bounds what a slow leak, or one memory layout, can carry over.
    static constexpr int filesPerWorker = 256;
    static constexpr long residentLimit = 256L << 20;

    long m_threads = 0;
    int m_served = 0;
};

pid_t launcherPid()
{
    const QByteArray value = qgetenv(launcherPidVariable);
    bool valid = false;
    const qint64 pid = value.toLongLong(&valid);
    if (valid && pid > 0)
        return pid_t(pid);
    return ::getppid();
}

} // namespace

int run(ParentProcessWatch::Waiter parentWaiter)
{
    ::setpgid(0, 0);
    const bool ownsGroup = ::getpgrp() == ::getpid();
    const pid_t parent = launcherPid();
    if (!ParentProcessWatch::parentIsAlive(parent))
        return 1;
    separateEventStream();
    const auto watch = std::make_unique<ParentProcessWatch>(parent, ownsGroup, parentWaiter);

    Soundness soundness;
    RequestReader requests;
    std::optional<std::chrono::milliseconds> idleLimit;
    for (;;) {
        const unsigned long spawnsBefore = ProcessSpawn::attempts();
        bool keep = false;
        std::exception_ptr failure;
        try {
            const std::optional<QByteArray> bytes = requests.next(idleLimit);
            // The application let the worker go, or has not needed it for a while.
            if (!bytes)
                return 0;
            const Request request = decodedRequest(*bytes);
            keep = request.keep;
            writeEvent(&Event::result, extractFile(request));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            try {
                writeEvent(&Event::error, description(failure));
            } catch (const std::exception &) {
                // Nobody is left to tell: the status says it all.
                return 1;
            }
        }
        if (!keep || !soundness.allowsAnother(spawnsBefore))
            return failure ? 1 : 0;
        try {
            writeEvent(&Event::waiting, true);
        } catch (const std::exception &) {
            return 1;
        }
        idleLimit = keptWorkerIdleLimit;
    }
}

}

namespace ExtractionWorkerProcess {

bool isRequested(int argc, char **argv)
{
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], ExtractionWorker::workerArgument) == 0)
            return true;
    }
    return false;
}

void prepareProcess()
{
    // The person's locale, with UTF-8 characters whatever it names, as Qt sets up a process
    // of its own: what a worker reads must not depend on how it was started.
    std::setlocale(LC_ALL, "");
    const char *codeset = ::nl_langinfo(CODESET);
    if (::strcasecmp(codeset, "UTF-8") == 0 || ::strcasecmp(codeset, "utf8") == 0)
        return;
    std::string name = std::setlocale(LC_CTYPE, nullptr);
    name = name.substr(0, name.find_first_of(".@")) + ".UTF-8";
    if (!std::setlocale(LC_CTYPE, name.c_str()) && !std::setlocale(LC_CTYPE, "C.UTF-8"))
        std::setlocale(LC_CTYPE, "C.utf8");
}

namespace {

[[noreturn]] void runRoleAndExit(ParentProcessWatch::Waiter parentWaiter)
{
    // A closed standard output must be a write error to report, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    // Before any thread exists, so that every thread of the worker inherits it.
    ::setpriority(PRIO_PROCESS, 0, ExtractionWorker::utilityNice);
    // The tools stay in the worker's group, so that whoever kills the group (the
    // application on a time-out or at its exit, the parent watch) kills them too.
    ChildProcess::setGroup(ProcessSpawn::Group::callers);
    const int status = ExtractionWorker::run(parentWaiter);
    // A library's thread may still be running (an OCR engine's, say); the worker's answer
    // is complete, so end here rather than wait for it at exit.
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace

void runAndExit()
{
    prepareProcess();
    runRoleAndExit(ParentProcessWatch::Waiter::thread);
}

void runForkedAndExit()
{
    runRoleAndExit(ParentProcessWatch::Waiter::deathSignal);
}

}
