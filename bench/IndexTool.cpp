// marovi-index: the application's indexing, headless, for measuring it beside other indexers.
//
//   marovi-index --data DIR [--watch] [--deep-ocr] [--lateness] [--designed-pipeline] [--quiet] ROOT...
//
// Runs the real index coordinator over the real store in DIR, with the real extraction
// workers beside this executable: loads what DIR already holds (so a second run over the
// same folders is the launch rescan), adds the roots, prints the debug console's lines as
// they come, and once indexing is idle (with --deep-ocr, once the deep-OCR queue has no
// document it can take up now as well) prints one JSON line of figures, among them how
// many documents still wait for deep OCR: with --deep-ocr, those waiting out a retry
// time. With --watch it keeps running and prints how long each incremental pass took.
// With --lateness the figures tell how late a 16 ms timer on the main thread fired while
// indexing: what a window's repaints would wait. With --designed-pipeline the batches are
// prepared one at a time, one or two files at once, as designed: the oracle that
// bench/compare-index-rows.py holds the concurrent pipeline's rows against.
// The figures end with the busy time of each phase of the pipeline (the walk, the decision
// from the stored records, the attempt journal, worker starts, extractions and writes),
// summed over everything that ran it at once.
// A data folder whose store cannot be opened (another instance uses it, the disk is full)
// ends the run at once with the store's sentence on standard error and status 1.

#include "Extractors/ExtractionRegistry.h"
#include "Extractors/ExtractionWorkerProcess.h"
#include "Extractors/StandardExtractionRegistry.h"
#include "Indexing/DeepOCRQueue.h"
#include "Indexing/IndexCoordinator.h"
#include "Model/AppPaths.h"
#include "Model/AppPreferences.h"
#include "Model/PathCanonicalizer.h"
#include "Store/SQLiteConnection.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/DebugConsole.h"
#include "Support/DebugLogEntry.h"
#include "Support/PipelinePhaseTimes.h"
#include "Support/WallClock.h"

#include <nlohmann/json.hpp>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

struct Options {
    QString dataFolder;
    bool watch = false;
    bool deepOCR = false;
    bool quiet = false;
    bool lateness = false;
    bool designedPipeline = false;
    QStringList roots;
};

qint64 peakKilobytes()
{
    rusage usage {};
    return getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_maxrss : 0;
}

// The largest high-water mark among the live children (the extraction workers), sampled
// every 50 ms:
// getrusage's figure for children is no use here, since a child started with posix_spawn
// shares this process's memory until it execs and inherits its high-water mark.
class WorkerMemorySampler {
public:
    WorkerMemorySampler()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { sample(); });
        m_timer.start(50);
    }

    qint64 peakKilobytes() const { return m_peak; }

private:
    void sample()
    {
        // The workers are this process's children, listed per thread that started them.
        const QString self = QStringLiteral("/proc/") + QString::number(::getpid()) + QStringLiteral("/task");
        for (const QString &task : QDir(self).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile children(self + u'/' + task + QStringLiteral("/children"));
            if (!children.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &pid : children.readAll().split(' ')) {
                if (!pid.trimmed().isEmpty())
                    readPeak(QString::fromLatin1(pid.trimmed()));
            }
        }
    }

    void readPeak(const QString &pid)
    {
        QFile status(QStringLiteral("/proc/") + pid + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            return;
        for (const QByteArray &entry : status.readAll().split('\n')) {
            if (entry.startsWith("VmHWM:"))
                m_peak = std::max(m_peak, entry.mid(6).trimmed().split(' ').first().toLongLong());
        }
    }

    QTimer m_timer;
    qint64 m_peak = 0;
};

// How late a 16 ms timer on the main thread fires, the beat of a window's repaints: each
// tick's delay past the moment it was due.
class MainThreadLateness {
public:
    MainThreadLateness()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start(interval);
        m_sinceTick.start();
        m_sinceStart.start();
    }

    void stop() { m_timer.stop(); }

    nlohmann::json figures() const
    {
        std::vector<double> samples = m_samples;
        std::sort(samples.begin(), samples.end());
        // Nearest rank: the smallest sample that at least p percent of the samples do not exceed.
        const auto percentile = [&samples](double p) {
            if (samples.empty())
                return 0.0;
            const auto rank = size_t(std::ceil(p / 100.0 * double(samples.size())));
            return samples[std::clamp<size_t>(rank, 1, samples.size()) - 1];
        };
        // The worst ticks with the second of the run they ended in, to find what held the
        // thread in the console's lines.
        std::vector<std::pair<double, double>> worst = m_ticks;
        const size_t shown = std::min<size_t>(worst.size(), 5);
        std::partial_sort(worst.begin(), worst.begin() + std::ptrdiff_t(shown), worst.end(),
                          [](const auto &a, const auto &b) { return a.first > b.first; });
        nlohmann::json slowest = nlohmann::json::array();
        for (size_t index = 0; index < shown; ++index)
            slowest.push_back({{"ms", worst[index].first}, {"atSecond", worst[index].second}});
        return {{"latenessP50Ms", percentile(50)},
                {"latenessP99Ms", percentile(99)},
                {"latenessMaxMs", percentile(100)},
                {"latenessTicks", qint64(samples.size())},
                {"latenessSlowest", std::move(slowest)}};
    }

private:
    static constexpr int interval = 16;

    void tick()
    {
        const double milliseconds = double(m_sinceTick.nsecsElapsed()) / 1e6;
        m_sinceTick.restart();
        const double late = std::max(0.0, milliseconds - interval);
        m_samples.push_back(late);
        m_ticks.emplace_back(late, double(m_sinceStart.elapsed()) / 1000.0);
    }

    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    QElapsedTimer m_sinceStart;
    std::vector<double> m_samples;
    std::vector<std::pair<double, double>> m_ticks;
};

// Prints new console lines and adds up the batch summaries ("N unchanged, M changed, K
// online-only deferred") that the coordinator logs.
class ConsoleEcho {
public:
    ConsoleEcho(DebugConsole &console, bool quiet)
        : m_console(console)
        , m_quiet(quiet)
    {
        QObject::connect(&console, &DebugConsole::entriesChanged, [this] { take(); });
    }

    qint64 unchanged() const { return m_unchanged; }

private:
    void take()
    {
        static const QRegularExpression summary(QStringLiteral("^(\\d+) unchanged, (\\d+) changed, (\\d+) online-only deferred$"));
        // New entries are at the end: walk back to the last one taken, then forward.
        const QList<DebugLogEntry> &entries = m_console.entries();
        qsizetype first = entries.size();
        while (first > 0 && entries[first - 1].id != m_last)
            --first;
        for (qsizetype index = first; index < entries.size(); ++index) {
            const DebugLogEntry &entry = entries[index];
            if (const QRegularExpressionMatch match = summary.match(entry.message); match.hasMatch())
                m_unchanged += match.captured(1).toLongLong();
            if (!m_quiet)
                QTextStream(stdout) << entry.timestamp.toString(Qt::ISODateWithMs) << ' ' << toString(entry.level)
                                    << ' ' << entry.message << Qt::endl;
        }
        if (!entries.isEmpty())
            m_last = entries.last().id;
    }

    DebugConsole &m_console;
    const bool m_quiet;
    QUuid m_last;
    qint64 m_unchanged = 0;
};

// A document waiting out its retry time is no work for now: the queue would sleep until
// then, an hour or more. Every type counts, as the standard registry enables them all.
bool isIdle(IndexCoordinator &coordinator, bool deepOCR, SQLiteIndexStore &store)
{
    if (coordinator.hasScanTask() || coordinator.queuedFullScanReason()
        || !coordinator.pendingIncrementalChanges().empty())
        return false;
    if (!deepOCR)
        return true;
    return !coordinator.deepOCRQueue().drainTask()
        && store.fetchPendingDeepOCRDocuments(1, std::nullopt, std::nullopt, wallClockSeconds()).isEmpty();
}

QCoro::Task<void> run(Options options, IndexCoordinator *coordinator, ConsoleEcho *echo,
                      WorkerMemorySampler *workers, std::shared_ptr<SQLiteIndexStore> store)
{
    QElapsedTimer elapsed;
    elapsed.start();
    std::unique_ptr<MainThreadLateness> lateness;
    if (options.lateness)
        lateness = std::make_unique<MainThreadLateness>();
    co_await coordinator->load();
    for (const QString &root : std::as_const(options.roots))
        co_await coordinator->addRoot(root, IndexingMode::folder);
    // Idle is checked a little after each change, so a pass that the previous one queued
    // has started before the check.
    while (!isIdle(*coordinator, options.deepOCR, *store) || elapsed.elapsed() < 500) {
        QEventLoop wait;
        QTimer::singleShot(200, &wait, &QEventLoop::quit);
        wait.exec();
    }
    const double seconds = double(elapsed.elapsed()) / 1000.0;
    const qint64 indexed = store->indexedDocumentCount();
    nlohmann::json figures = {
        {"indexed", indexed},
        {"failed", store->failedDocumentCount()},
        {"skipped", store->skippedDocumentCount()},
        {"deepOCRWaiting", store->pendingDeepOCRCount(std::nullopt)},
        {"unchanged", echo->unchanged()},
        {"seconds", seconds},
        {"documentsPerSecond", seconds > 0 ? double(indexed) / seconds : 0.0},
        {"peakMemoryKB", peakKilobytes()},
        {"peakWorkerMemoryKB", workers->peakKilobytes()},
    };
    nlohmann::json phases = nlohmann::json::object();
    const auto totals = PipelinePhaseTimes::totals();
    for (int index = 0; index < PipelinePhaseTimes::phaseCount; ++index) {
        const auto phase = PipelinePhaseTimes::Phase(index);
        phases[PipelinePhaseTimes::name(phase)] = {
            {"seconds", std::chrono::duration<double>(totals[size_t(index)].busy).count()},
            {"count", totals[size_t(index)].count},
        };
    }
    figures["phases"] = std::move(phases);
    if (lateness) {
        lateness->stop();
        figures.update(lateness->figures());
    }
    QTextStream(stdout) << QString::fromStdString(figures.dump()) << Qt::endl;
    if (!options.watch) {
        co_await coordinator->shutdown();
        QCoreApplication::quit();
        co_return;
    }
    // Each incremental pass, from the moment indexing starts until it is idle again; the
    // event loop runs on until the process is stopped.
    auto pass = std::make_shared<QElapsedTimer>();
    QObject::connect(coordinator, &IndexCoordinator::healthChanged, coordinator, [coordinator, pass] {
        if (coordinator->health().isIndexing && !pass->isValid())
            pass->start();
        if (!coordinator->health().isIndexing && pass->isValid()) {
            QTextStream(stdout) << "pass took " << QString::number(double(pass->elapsed()) / 1000.0, 'f', 3)
                                << " s" << Qt::endl;
            pass->invalidate();
        }
    });
}

} // namespace

int main(int argc, char *argv[])
{
    if (ExtractionWorkerProcess::isRequested(argc, argv))
        ExtractionWorkerProcess::runAndExit();
    std::signal(SIGPIPE, SIG_IGN);
    SQLiteConnection::configureLibrary();

    Options options;
    {
        QCoreApplication arguments(argc, argv);
        QCommandLineParser parser;
        parser.setApplicationDescription(QStringLiteral("Indexes folders with Marovi's own indexing, headless."));
        parser.addHelpOption();
        parser.addOption({QStringLiteral("data"), QStringLiteral("The data folder to index into."), QStringLiteral("DIR")});
        parser.addOption({QStringLiteral("watch"), QStringLiteral("Keep running and time each incremental pass.")});
        parser.addOption({QStringLiteral("deep-ocr"), QStringLiteral("Wait for the deep-OCR queue to drain too.")});
        parser.addOption({QStringLiteral("lateness"),
                          QStringLiteral("Report how late a 16 ms timer on the main thread fired while indexing.")});
        parser.addOption({QStringLiteral("designed-pipeline"),
                          QStringLiteral("Prepare batch by batch, one or two files at once, as designed.")});
        parser.addOption({QStringLiteral("quiet"), QStringLiteral("Print only the figures.")});
        parser.addPositionalArgument(QStringLiteral("ROOT"), QStringLiteral("Folders to index."), QStringLiteral("ROOT..."));
        parser.process(arguments);
        options.dataFolder = parser.value(QStringLiteral("data"));
        options.watch = parser.isSet(QStringLiteral("watch"));
        options.deepOCR = parser.isSet(QStringLiteral("deep-ocr"));
        options.quiet = parser.isSet(QStringLiteral("quiet"));
        options.lateness = parser.isSet(QStringLiteral("lateness"));
        options.designedPipeline = parser.isSet(QStringLiteral("designed-pipeline"));
        for (const QString &root : parser.positionalArguments())
            options.roots.append(QDir(root).absolutePath());
        if (options.dataFolder.isEmpty()) {
            std::fputs("marovi-index: --data DIR is required\n", stderr);
            return 2;
        }
    }
    // The data folder is fixed before anything asks where it is.
    qputenv("VELTORA_DATA_DIR", QDir(options.dataFolder).absolutePath().toUtf8());

    QCoreApplication app(argc, argv);
    QDir().mkpath(AppPaths::dataDirectory());
    std::shared_ptr<SQLiteIndexStore> store;
    try {
        store = std::make_shared<SQLiteIndexStore>(AppPaths::databaseURL(), false);
    } catch (const std::exception &error) {
        // The sentence the application's failure page shows for the same folder: another
        // instance on it, a full disk, a folder that cannot be made.
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    AppPreferences &preferences = AppPreferences::defaults();
    DebugConsole console(nullptr, preferences);
    ConsoleEcho echo(console, options.quiet);
    // The designed pipeline spawns every worker afresh as well.
    const ExtractionRegistry registry = StandardExtractionRegistry::make(
        true, options.designedPipeline ? ExtractionWorker::WorkerStart::spawnPerFile
                                       : ExtractionWorker::WorkerStart::keptBetweenFiles);
    IndexCoordinator coordinator(store, registry, registry, &console, preferences);
    if (options.designedPipeline)
        coordinator.setIndexingPipeline(IndexCoordinator::IndexingPipeline::designed);
    WorkerMemorySampler workers;
    run(options, &coordinator, &echo, &workers, store);
    return app.exec();
}
