#pragma once

#include "Extractors/ParentProcessWatch.h"
#include "Support/CancellationToken.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

struct ExtractedDocument;
struct IndexedPageText;
struct OCRProgress;

// Extraction in a process of its own, so that a crash or a hang inside a parser costs one
// file and never the application. The application starts its own executable (or the
// slimmer "VeltoraExtractor" beside it) with workerArgument, writes one JSON request to
// its standard input and reads JSON event lines from its standard output.
namespace ExtractionWorker {

inline constexpr const char *workerArgument = "--veltora-extraction-worker";
// Starts the same executable as the worker host, which forks a worker per file. Its
// requests come on this descriptor, standard input being the null device, so that an
// executable that is no host ends up reading end of file rather than the requests.
inline constexpr const char *hostArgument = "--veltora-extraction-worker-host";
inline constexpr int hostSocketDescriptor = 3;
// The worker compares its parent with this pid: a worker reparented to a subreaper
// rather than to init would otherwise never notice that its application is gone.
inline constexpr const char *launcherPidVariable = "VELTORA_LAUNCHER_PID";

inline constexpr qsizetype requestLimit = 65'536;
inline constexpr qint64 outputLimit = 100'663'296;
inline constexpr qint64 lineLimit = 33'554'432;
inline constexpr qint64 pageCountLimit = 1'000'000;
inline constexpr std::chrono::seconds defaultTimeout {120};
inline constexpr std::chrono::seconds deepTimeout {600};
// How long a kept worker waits for its next request before it ends on its own. The
// application hands a request only to a worker that has waited for at most half of it.
inline constexpr std::chrono::seconds keptWorkerIdleLimit {20};

// True when the user must yield the processor now (Low Power Mode, heat, activity).
using DeferralTest = std::function<bool()>;
using ProgressHandler = std::function<void(const OCRProgress &)>;
// Awaited for every valid page event; nothing more is read until it returns.
using PageHandler = std::function<QCoro::Task<void>(IndexedPageText)>;

// How a file's worker process comes to exist. Either way it is a process of its own, in a
// group of its own, that reads no other file at the same time, and runs the same worker
// life on the same protocol, so the outcome is the same.
enum class WorkerStart {
    // A worker that answered an earlier file and stayed as sound as it started (no tool it
    // ran, no thread or memory a file left behind) takes the next file; without one, a
    // worker is forked as for forkedByHost and kept afterwards. A start then costs neither
    // a fork nor the faults and exit of a new process, which on some machines cost more
    // than reading a small file. A kept worker that fails a file other than with its own
    // sentence or a time-out (a crash, a lost host, a broken answer, too much output) may
    // have been harmed by an earlier file: that file is read again by a new worker, whose
    // outcome stands, so a failure is still blamed only on the file being read.
    keptBetweenFiles,
    // Forked by the worker host, the executable started once with hostArgument: a start
    // costs a fork instead of an exec and the loading of every library. A host that
    // cannot be started falls back to spawnPerFile for that file.
    forkedByHost,
    // The executable spawned afresh with workerArgument for every file: the designed
    // start, kept as the reference the host's output is compared with.
    spawnPerFile,
};

struct LaunchOptions {
    bool deep = false;
    WorkerStart workerStart = WorkerStart::forkedByHost;
    // The folder of OCR page checkpoints, passed on to the worker.
    QString checkpointRoot;
    // The worker executable; executablePath() unless a test names another.
    QString executable;
    // None: deepTimeout when deep, else defaultTimeout. Counted on BootClock from just
    // after the request was written; a worker that does not take its request within it
    // times out as well.
    std::optional<std::chrono::nanoseconds> timeout;
    // Asked on every pass of the reading loop; empty never defers.
    DeferralTest shouldDefer;
    ProgressHandler onProgress;
    PageHandler onPage;
};

// Extracts the file at sourcePath in a new worker process and returns the worker's
// document. Runs on the calling thread, whose event loop must run: the worker's output
// and its exit are awaited as events, so no thread is held while it works. Every way
// out, success included, stops the worker's whole process group (SIGTERM, then SIGKILL)
// before returning, but for a kept worker's answer after which it waits for another file:
// that worker is kept as it is, alone in its group.
//
// Fails with ExtractionError for every protocol fault ("Extraction path is too long",
// "Document processing exceeded its output limit", "Invalid helper page", "Invalid helper
// response", "Document processing exceeded its text limit", "Document processing timed
// out; the helper was stopped. Completed OCR pages are saved.", "Document processing
// helper exited unexpectedly (N). The file can be retried.") and with the worker's own
// error sentence; JsonDecodingError for a line that is not an event; PosixError when the
// launch, the request write or a read fails; OCRWorkDeferred when the deferral test says
// so; CancellationError once token is cancelled. Failures of onPage pass unchanged. A
// worker whose host ends or stops answering before the worker answers is tried once more
// in a new host (pages and progress may then come again); ExtractionInterrupted when that
// one goes the same way too, or when terminateAllWorkers() ended the host.
QCoro::Task<ExtractedDocument> extract(QString sourcePath, LaunchOptions options,
                                       CancellationToken token = CancellationToken::current());

// The worker executable: "VeltoraExtractor" beside the running executable when it is
// executable. Otherwise, in the development build only, the first executable "Veltora" in
// that folder or one of its four nearest ancestors; failing that (and in every other
// build) the path beside the running executable all the same, whose launch then fails.
QString executablePath();

// The whole life of a worker process; returns its exit status, 0 after a result event and
// 1 otherwise. parentWaiter: how the worker learns that the process that launched it has
// gone.
int run(ParentProcessWatch::Waiter parentWaiter);

// Kills the process group of every worker still running in this process, and the worker
// host. For the application's last moments: a worker would notice its parent's exit on
// its own, but its group's other members would not.
void terminateAllWorkers();

}
