// marovi-drain-search: how long a search on the read-only connection takes while the
// deep-OCR queue recognises a scanned document, beside the same searches at rest.
//
//   marovi-drain-search --scan SCANNED.pdf [--docs N] [--rest-rounds R]
//
// Generates the search benchmark's archive of N documents (10,000 by default) in a
// temporary data folder, adds SCANNED.pdf as a document still waiting for deep OCR, and
// opens the search's read-only store beside the write store. The fixed set of benchmark
// queries then runs one after another, round after round: R rounds at rest (10 by
// default), rounds for as long as the real deep-OCR queue (with the real extraction worker
// beside this executable) drains the document through the write store, and R rounds at
// rest again. Rounds alternate between withUserInitiatedWork, as the search model runs a
// search, and withBackgroundWork, the utility-priority pool, for comparison. Each search is
// timed from the call on the main thread to the answer back on it. Prints p50, p95 and the
// slowest of each phase and pool, the drain's own figures and the load average before and
// after.

#include "SearchBenchCorpus.h"
#include "SearchBenchQueries.h"

#include "Indexing/DeepOCRQueue.h"
#include "Indexing/DuplicateFileIndex.h"
#include "Model/AppPreferences.h"
#include "Model/DocumentRecord.h"
#include "Model/IndexPersistenceOperation.h"
#include "Model/MaroviError.h"
#include "Model/OCRFileRevision.h"
#include "Store/SQLiteConnection.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/BlockingIOExecutor.h"
#include "Support/DebugConsole.h"
#include "Support/DebugLogEntry.h"
#include "Support/DebugLogLevel.h"
#include "Support/FileFingerprint.h"
#include "Support/UserInitiatedExecutor.h"
#include "Support/WithBackgroundWork.h"
#include "Support/WithUserInitiatedWork.h"

#include <qcoro/qcorotask.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

struct Options {
    QString scan;
    int documents = 10'000;
    int restRounds = 10;
};

// The processors this process may use: the online ones, or fewer under a cgroup quota.
QString processorShare()
{
    const QString online = QString::number(::sysconf(_SC_NPROCESSORS_ONLN)) + QStringLiteral(" processors online");
    QFile file(QStringLiteral("/sys/fs/cgroup/cpu.max"));
    if (!file.open(QIODevice::ReadOnly))
        return online;
    const QList<QByteArray> quota = file.readAll().trimmed().split(' ');
    if (quota.size() != 2 || quota.at(0) == "max")
        return online;
    return online + QStringLiteral(", a quota of %1").arg(quota.at(0).toDouble() / quota.at(1).toDouble(), 0, 'f', 1);
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll().trimmed().split(' ').mid(0, 3).join(' '));
}

// The scanned file as indexing leaves it when its pages still need OCR: the row describes
// the file exactly and holds no text yet.
void addPendingScan(SQLiteIndexStore &store, const QString &rootPath, const QString &path)
{
    const OCRFileRevision revision = OCRFileRevision::read(path);
    DocumentRecord document;
    document.rootPath = rootPath;
    document.path = path;
    document.fileName = QFileInfo(path).fileName();
    document.fileType = QFileInfo(path).suffix().toUpper();
    document.size = revision.size;
    document.modifiedAt = double(revision.modifiedSeconds) + double(revision.modifiedNanoseconds) / 1e9;
    document.fingerprint = FileFingerprint::fingerprint(path);
    document.parserVersion = QStringLiteral("pdfkit-ocr-v1");
    document.lastIndexedAt = document.modifiedAt;
    document.lastSeenAt = document.modifiedAt;
    IndexedDocumentMutation mutation;
    mutation.document = document;
    mutation.pendingDeepOCR = true;
    store.apply({IndexPersistenceOperation::upsert(std::move(mutation))});
}

class LatencySeries {
public:
    void add(double milliseconds) { m_samples.push_back(milliseconds); }

    QString summary() const
    {
        if (m_samples.empty())
            return QStringLiteral("no searches");
        std::vector<double> sorted = m_samples;
        std::sort(sorted.begin(), sorted.end());
        const auto at = [&sorted](double share) {
            return sorted[std::min(sorted.size() - 1, std::size_t(share * double(sorted.size())))];
        };
        return QStringLiteral("%1 searches  p50 %2 ms  p95 %3 ms  slowest %4 ms")
            .arg(sorted.size(), 5)
            .arg(at(0.50), 7, 'f', 2)
            .arg(at(0.95), 7, 'f', 2)
            .arg(sorted.back(), 7, 'f', 2);
    }

private:
    std::vector<double> m_samples;
};

// Where a round's searches run: the pool for work a person waits on, as the search model
// runs them, or, for comparison, the background pool at utility priority.
enum class Pool { userInitiated, background };

// The searches of one phase, by the pool they ran on.
struct PhaseLatencies {
    LatencySeries userInitiated;
    LatencySeries background;
};

using PreparedSearches = std::vector<SearchBenchQueries::PreparedSearch>;

QCoro::Task<void> timeOneRound(std::shared_ptr<SQLiteIndexStore> reader,
                               std::shared_ptr<const PreparedSearches> searches, Pool pool, PhaseLatencies *phase)
{
    LatencySeries &series = pool == Pool::userInitiated ? phase->userInitiated : phase->background;
    for (const SearchBenchQueries::PreparedSearch &search : *searches) {
        const auto job = [reader, search] { return SearchBenchQueries::runSearch(*reader, search, 200).total; };
        const auto start = std::chrono::steady_clock::now();
        auto searching = pool == Pool::userInitiated ? withUserInitiatedWork(job) : withBackgroundWork(job);
        co_await searching;
        series.add(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
}

// Rounds alternate between the pools, so both meet the same moments of the drain.
QCoro::Task<void> timeRounds(std::shared_ptr<SQLiteIndexStore> reader,
                             std::shared_ptr<const PreparedSearches> searches, int rounds, PhaseLatencies *phase)
{
    for (int round = 0; round < rounds; ++round)
        co_await timeOneRound(reader, searches, round % 2 == 0 ? Pool::userInitiated : Pool::background, phase);
}

QCoro::Task<void> measure(Options options, QString dataFolder)
{
    QTextStream out(stdout);
    out << "machine: " << processorShare() << ", load average " << loadAverage() << Qt::endl;
    const SearchBenchCorpus::GenerationReport generated =
        SearchBenchCorpus::generate(dataFolder, options.documents, [](int) {});
    out << "archive: " << generated.documents << " documents, " << generated.textBytes / 1'000'000 << " MB of text"
        << Qt::endl;

    const QString rootPath = dataFolder + QStringLiteral("/scans");
    const QString scanPath = rootPath + QStringLiteral("/scanned.pdf");
    QDir().mkpath(rootPath);
    QFile::copy(options.scan, scanPath);
    auto writer = std::make_shared<SQLiteIndexStore>(SearchBenchCorpus::databasePath(dataFolder), false);
    addPendingScan(*writer, rootPath, scanPath);
    auto reader = std::make_shared<SQLiteIndexStore>(SearchBenchCorpus::databasePath(dataFolder), true);

    auto searches = std::make_shared<PreparedSearches>();
    for (const SearchBenchQueries::BenchQuery &query : SearchBenchQueries::benchQueries()) {
        if (std::optional<SearchBenchQueries::PreparedSearch> prepared = SearchBenchQueries::prepareSearch(query.text))
            searches->push_back(std::move(*prepared));
    }

    // The first two rounds warm the page cache and both pools, and are not counted. Rounds
    // at rest run before and after the drain, so a change in the machine's load meanwhile
    // shows in both.
    PhaseLatencies warmUp;
    co_await timeRounds(reader, searches, 2, &warmUp);
    PhaseLatencies atRest;
    co_await timeRounds(reader, searches, options.restRounds, &atRest);

    AppPreferences preferences(dataFolder + QStringLiteral("/settings.json"));
    DebugConsole console(nullptr, preferences);
    DeepOCRQueue::Environment environment;
    environment.checkpointRoot = dataFolder + QStringLiteral("/OCRCheckpoints");
    DeepOCRQueue queue(
        writer, QPointer<DebugConsole>(&console), [] { return false; }, [] { return std::nullopt; }, std::nullopt,
        [](const QString &) { return false; }, std::chrono::seconds(5), nullptr, environment);
    int commits = 0;
    queue.onDocumentUpdated = [&commits] { ++commits; };
    PhaseLatencies draining;
    const auto drainStart = std::chrono::steady_clock::now();
    queue.startDrainingIfNeeded();
    for (int round = 0; queue.drainTask(); ++round)
        co_await timeOneRound(reader, searches, round % 2 == 0 ? Pool::userInitiated : Pool::background, &draining);
    const double drainSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - drainStart).count();
    queue.cancelDrain();

    co_await timeRounds(reader, searches, options.restRounds, &atRest);

    const std::optional<DocumentRecord> scanned = writer->fetchDocument(scanPath);
    out << "at rest, user-initiated pool:  " << atRest.userInitiated.summary() << Qt::endl;
    out << "at rest, background pool:      " << atRest.background.summary() << Qt::endl;
    out << "drain, user-initiated pool:    " << draining.userInitiated.summary() << Qt::endl;
    out << "drain, background pool:        " << draining.background.summary() << Qt::endl;
    out << "drain: " << QString::number(drainSeconds, 'f', 1) << " s, " << commits
        << " commits of recognised pages, still pending: " << writer->pendingDeepOCRCount(std::nullopt)
        << ", note: " << (scanned && scanned->errorMessage ? *scanned->errorMessage : QStringLiteral("none"))
        << Qt::endl;
    for (const DebugLogEntry &entry : console.entries())
        out << "log: " << toString(entry.level) << ' ' << entry.message << Qt::endl;
    out << "load average after: " << loadAverage() << Qt::endl;
}

QCoro::Task<void> run(Options options, QString dataFolder)
{
    int status = 0;
    try {
        co_await measure(std::move(options), std::move(dataFolder));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "marovi-drain-search: %s\n", qPrintable(errorDescription(error)));
        status = 1;
    }
    QCoreApplication::exit(status);
}

} // namespace

int main(int argc, char *argv[])
{
    SQLiteConnection::configureLibrary();
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Times searches on the read-only connection while the deep-OCR queue drains a scan."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("scan"), QStringLiteral("A scanned PDF without a text layer."), QStringLiteral("PDF")});
    parser.addOption({QStringLiteral("docs"), QStringLiteral("Documents in the archive."), QStringLiteral("N")});
    parser.addOption({QStringLiteral("rest-rounds"),
                      QStringLiteral("Rounds of searches at rest, before the drain and again after it."),
                      QStringLiteral("R")});
    parser.process(app);
    Options options;
    options.scan = QFileInfo(parser.value(QStringLiteral("scan"))).absoluteFilePath();
    if (parser.isSet(QStringLiteral("docs")))
        options.documents = parser.value(QStringLiteral("docs")).toInt();
    if (parser.isSet(QStringLiteral("rest-rounds")))
        options.restRounds = parser.value(QStringLiteral("rest-rounds")).toInt();
    if (parser.value(QStringLiteral("scan")).isEmpty() || !QFileInfo::exists(options.scan)) {
        std::fputs("marovi-drain-search: --scan PDF is required\n", stderr);
        return 2;
    }

    QTemporaryDir dataFolder;
    run(options, dataFolder.path());
    const int status = app.exec();
    BlockingIOExecutor::shutdownShared();
    UserInitiatedExecutor::shutdownShared();
    return status;
}
