#include "Common/TemporaryFolder.h"
#include "DiscoveredFileOnDisk.h"
#include "ProcessTree.h"
#include "Support/AwaitInEventLoop.h"

#include "Extractors/AnyDocumentExtractor.h"
#include "Extractors/ExtractionRegistry.h"
#include "Extractors/ExtractionWorker.h"
#include "Extractors/OCRCheckpointLock.h"
#include "Extractors/StandardExtractionRegistry.h"
#include "Indexing/IndexCoordinator.h"
#include "Model/AppPreferences.h"
#include "Model/DiscoveredFile.h"
#include "Model/ExtractedDocument.h"
#include "Model/ExtractionError.h"
#include "Model/ExtractionStatus.h"
#include "Model/OCRProgress.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/DebugConsole.h"
#include "Support/SleepFor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTimer>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>

#include <unistd.h>

namespace {

using IndexingPipeline = IndexCoordinator::IndexingPipeline;

QCoro::Task<ExtractedDocument> noDeepOCR(QString, CancellationToken)
{
    co_return ExtractedDocument {};
}

// Runs the event loop until done holds, for at most limit.
bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = std::chrono::minutes(1))
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// What the test extractor saw: the files whose extraction began and ended, in order, and
// those that had begun when the slow file was let go.
struct ExtractionLog {
    QStringList started;
    QStringList ended;
    QStringList startedWhileSlowHeld;
    // Lets the slow file go once it holds.
    std::function<bool(const ExtractionLog &)> releasesSlow;
};

// Reads a text file as it is; a file named slow* holds until the log says it may go, or a
// minute has passed.
QCoro::Task<ExtractedDocument> readLogged(QString path, CancellationToken token, std::shared_ptr<ExtractionLog> log)
{
    const QString name = QFileInfo(path).fileName();
    log->started.append(name);
    if (name.startsWith(u"slow")) {
        QElapsedTimer held;
        held.start();
        while (!log->releasesSlow(*log) && held.elapsed() < 60'000)
            co_await sleepFor(std::chrono::milliseconds(5), token);
        log->startedWhileSlowHeld = log->started;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ExtractionError(QStringLiteral("Could not read the file."));
    ExtractedDocument document;
    document.text = QString::fromUtf8(file.readAll());
    document.parserVersion = QStringLiteral("plain-v1");
    log->ended.append(name);
    co_return document;
}

class IndexingPipelineTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (m_coordinator)
            awaitInEventLoop(m_coordinator->shutdown());
        settleBackgroundWork();
    }

    // A coordinator on eight processors whose preparations are never deferred: the concurrent
    // window is four files.
    IndexCoordinator &coordinator()
    {
        if (!m_coordinator) {
            const ExtractionRegistry registry({AnyDocumentExtractor(
                {QStringLiteral("txt")}, QStringLiteral("plain-v1"), [log = m_log](QString path, CancellationToken token) {
                    return readLogged(std::move(path), std::move(token), log);
                })});
            m_coordinator = std::make_unique<IndexCoordinator>(
                m_store, registry, registry, &m_console, m_preferences, IndexCoordinator::DeepExtraction(noDeepOCR),
                IndexCoordinator::OnlineOnlyTest(), nullptr, [] { return true; });
            m_coordinator->setProcessorCount(8);
            m_coordinator->setPreparationDeferralTest([] { return false; });
        }
        return *m_coordinator;
    }

    // slow.txt, then count more files named after their batch of 20 and their place in it.
    QList<DiscoveredFile> slowFirst(int count)
    {
        QList<DiscoveredFile> files {discovered(m_folder.write(QStringLiteral("Docs/slow.txt"), "slow text"))};
        for (int index = 1; index <= count; ++index) {
            const QString name = QStringLiteral("Docs/b%1-%2.txt").arg(index / 20 + 1).arg(index % 20, 2, 10, QChar(u'0'));
            files.append(discovered(m_folder.write(name, "text " + QByteArray::number(index))));
        }
        return files;
    }

    static bool anyStartsWith(const QStringList &names, const QString &prefix)
    {
        return std::any_of(names.cbegin(), names.cend(), [&](const QString &name) { return name.startsWith(prefix); });
    }

    QStringList batchSummaries() const
    {
        QStringList summaries;
        for (const DebugLogEntry &entry : m_console.entries()) {
            if (entry.message.endsWith(u" online-only deferred") && !entry.message.startsWith(u"Scan"))
                summaries.append(entry.message);
        }
        return summaries;
    }

    TemporaryFolder m_folder;
    std::shared_ptr<SQLiteIndexStore> m_store =
        std::make_shared<SQLiteIndexStore>(m_folder.filePath(QStringLiteral("data/index.sqlite3")), false);
    AppPreferences m_preferences {m_folder.filePath(QStringLiteral("settings.json"))};
    DebugConsole m_console {nullptr, m_preferences};
    std::shared_ptr<ExtractionLog> m_log = std::make_shared<ExtractionLog>();
    std::unique_ptr<IndexCoordinator> m_coordinator;
};

TEST(IndexingPipelineWindowTest, FollowsTheProcessorsAndWhetherBackgroundWorkDefers)
{
    struct Case {
        int processors;
        bool deferring;
        qint64 window;
    };
    for (const Case &row : {Case {1, true, 1}, Case {3, true, 1}, Case {4, true, 2}, Case {16, true, 2},
                            Case {0, false, 1}, Case {1, false, 1}, Case {3, false, 1}, Case {4, false, 2},
                            Case {8, false, 4}, Case {16, false, 8}})
        EXPECT_EQ(IndexCoordinator::preparationWindow(row.processors, row.deferring), row.window)
            << row.processors << " processors, deferring " << row.deferring;
}

TEST_F(IndexingPipelineTest, TheWindowNarrowsWhileBackgroundWorkDefersAndTheDesignedOneStaysNarrow)
{
    bool deferring = false;
    IndexCoordinator narrowing(m_store, {}, {}, &m_console, m_preferences, IndexCoordinator::DeepExtraction(noDeepOCR));
    narrowing.setProcessorCount(12);
    narrowing.setPreparationDeferralTest([&deferring] { return deferring; });
    EXPECT_EQ(narrowing.maxConcurrentFilePreparations(), 6);
    deferring = true;
    EXPECT_EQ(narrowing.maxConcurrentFilePreparations(), 2);
    EXPECT_EQ(narrowing.widestPreparationWindow(), 6);
    deferring = false;
    narrowing.setIndexingPipeline(IndexingPipeline::designed);
    EXPECT_EQ(narrowing.maxConcurrentFilePreparations(), 2);
    EXPECT_EQ(narrowing.widestPreparationWindow(), 2);
}

// The slow file holds until a file of the second batch has begun, which only happens when
// the preparations run on past the first batch's bound.
TEST_F(IndexingPipelineTest, ASlowFileOfTheFirstBatchNoLongerHoldsBackTheSecond)
{
    const QList<DiscoveredFile> files = slowFirst(39);
    m_log->releasesSlow = [](const ExtractionLog &log) { return anyStartsWith(log.started, QStringLiteral("b2-")); };

    EXPECT_TRUE(awaitInEventLoop(coordinator().index(files, 1'700'000'000.0, CancellationToken())));

    EXPECT_TRUE(anyStartsWith(m_log->startedWhileSlowHeld, QStringLiteral("b2-"))) << m_log->started.join(u' ').toStdString();
    // The batches keep their bounds and their order: two summaries of 20, and the rows in
    // the order of the files.
    EXPECT_EQ(batchSummaries(), (QStringList {QStringLiteral("0 unchanged, 20 changed, 0 online-only deferred"),
                                              QStringLiteral("0 unchanged, 20 changed, 0 online-only deferred")}));
    qint64 previousID = 0;
    for (const DiscoveredFile &file : files) {
        const std::optional<DocumentRecord> stored = m_store->fetchDocument(file.url.toLocalFile());
        ASSERT_TRUE(stored && stored->id) << file.fileName.toStdString();
        EXPECT_GT(*stored->id, previousID) << file.fileName.toStdString();
        previousID = *stored->id;
    }
}

// While the slow file of the first batch holds, the files of the three batches the
// lookahead allows all end, and no file of a later batch begins.
TEST_F(IndexingPipelineTest, TheLookaheadStopsAtItsBound)
{
    const QList<DiscoveredFile> files = slowFirst(99);
    coordinator().setPreparationLookahead(3, 1 << 30);
    m_log->releasesSlow = [](const ExtractionLog &log) { return log.ended.size() >= 59; };

    EXPECT_TRUE(awaitInEventLoop(coordinator().index(files, 1'700'000'000.0, CancellationToken())));

    EXPECT_EQ(m_log->startedWhileSlowHeld.size(), 60) << m_log->startedWhileSlowHeld.join(u' ').toStdString();
    EXPECT_FALSE(anyStartsWith(m_log->startedWhileSlowHeld, QStringLiteral("b4-")));
    EXPECT_EQ(m_store->indexedDocumentCount(), 100);
}

// A large file late in the walk starts with the first batch, and the other slots go on
// with the first batches while it is read; it is still written in its own batch's turn.
TEST_F(IndexingPipelineTest, TheLargestFileStartsFirstAndIsWrittenInItsTurn)
{
    QList<DiscoveredFile> files = slowFirst(59);
    files.removeFirst();
    files.insert(50, discovered(m_folder.write(QStringLiteral("Docs/slow-large.txt"), QByteArray(4096, 'w'))));
    coordinator().setHeadStartMinimumBytes(1024);
    m_log->releasesSlow = [](const ExtractionLog &log) { return anyStartsWith(log.ended, QStringLiteral("b2-")); };

    EXPECT_TRUE(awaitInEventLoop(coordinator().index(files, 1'700'000'000.0, CancellationToken())));

    // In its turn it would have begun after the forty files of the first two batches.
    const qsizetype began = m_log->started.indexOf(QStringLiteral("slow-large.txt"));
    EXPECT_GE(began, 0);
    EXPECT_LT(began, 20) << m_log->started.join(u' ').toStdString();
    EXPECT_EQ(m_log->started.count(QStringLiteral("slow-large.txt")), 1);
    qint64 previousID = 0;
    for (const DiscoveredFile &file : std::as_const(files)) {
        const std::optional<DocumentRecord> stored = m_store->fetchDocument(file.url.toLocalFile());
        ASSERT_TRUE(stored && stored->id) << file.fileName.toStdString();
        EXPECT_GT(*stored->id, previousID) << file.fileName.toStdString();
        previousID = *stored->id;
    }
    EXPECT_EQ(batchSummaries().size(), 3);
}

// Every row of a database, column by column, except the clocks (columns named *_at, the
// files' own modified_at aside) and what identifies the indexed location rather than its
// documents; rows sorted, tables in name order.
QStringList storedRows(const QString &database)
{
    sqlite3 *db = nullptr;
    QStringList rows;
    if (sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {QStringLiteral("cannot open ") + database};
    }
    const auto query = [db](const QString &sql, const std::function<void(sqlite3_stmt *)> &row) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
        while (sqlite3_step(statement) == SQLITE_ROW)
            row(statement);
        sqlite3_finalize(statement);
    };
    QStringList tables;
    query(QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' AND sql NOT LIKE 'CREATE VIRTUAL%' "
                         "AND name NOT LIKE 'sqlite_stat%' ORDER BY name"),
          [&tables](sqlite3_stmt *row) {
              tables.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(row, 0))));
          });
    for (const QString &table : std::as_const(tables)) {
        QStringList tableRows;
        query(QStringLiteral("SELECT * FROM \"") + table + u'"', [&](sqlite3_stmt *row) {
            QStringList values;
            for (int column = 0; column < sqlite3_column_count(row); ++column) {
                const QString name = QString::fromUtf8(sqlite3_column_name(row, column));
                if ((name.endsWith(u"_at") && name != u"modified_at")
                    || (table == u"index_roots" && (name == u"id" || name == u"last_event_id")))
                    continue;
                const int type = sqlite3_column_type(row, column);
                const auto *bytes = static_cast<const char *>(sqlite3_column_blob(row, column));
                values.append(name + u'=' + QString::number(type) + u':'
                              + QString::fromLatin1(QByteArray(bytes, sqlite3_column_bytes(row, column)).toHex()));
            }
            tableRows.append(table + u' ' + values.join(u' '));
        });
        tableRows.sort();
        rows.append(tableRows);
    }
    sqlite3_close(db);
    return rows;
}

// The standard extractors, each extraction in the real worker started as start says; an
// extraction of a file named slow* waits a while first.
QCoro::Task<ExtractedDocument> extractInWorker(QString path, CancellationToken token, QString checkpointRoot,
                                               ExtractionWorker::WorkerStart start)
{
    if (QFileInfo(path).fileName().startsWith(u"slow"))
        co_await sleepFor(std::chrono::seconds(3), token);
    ExtractionWorker::LaunchOptions options;
    options.workerStart = start;
    options.executable = QStringLiteral(MAROVI_WORKER_EXECUTABLE);
    options.checkpointRoot = checkpointRoot;
    co_return co_await ExtractionWorker::extract(std::move(path), std::move(options), std::move(token));
}

ExtractionRegistry workerRegistry(const QString &checkpointRoot, ExtractionWorker::WorkerStart start)
{
    std::vector<AnyDocumentExtractor> extractors;
    const ExtractionRegistry standard = StandardExtractionRegistry::make(false);
    for (const auto &[extension, extractor] : standard.extractorsByExtension())
        extractors.emplace_back(QSet<QString> {extension}, extractor.parserVersion(),
                                [checkpointRoot, start](QString path, CancellationToken token) {
                                    return extractInWorker(std::move(path), std::move(token), checkpointRoot, start);
                                });
    return ExtractionRegistry(extractors);
}

// One tree of every kind of outcome, indexed by the designed pipeline (batch by batch, every
// worker spawned afresh) into one database and by the concurrent one (across batches, the
// largest files first, workers forked by the host) into another: every stored row comes
// out the same.
TEST(IndexingPipelineEquivalenceTest, BothPipelinesStoreTheSameRows)
{
    TemporaryFolder folder;
    const QString root = QDir(folder.path()).canonicalPath() + QStringLiteral("/Tree");
    const auto copy = [&](const QString &fixture, const QString &name) {
        QDir().mkpath(QFileInfo(root + u'/' + name).path());
        ASSERT_TRUE(QFile::copy(QStringLiteral(MAROVI_FIXTURES_DIR "/") + fixture, root + u'/' + name)) << fixture.toStdString();
    };
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(root + u'/' + name).path());
        QFile file(root + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    for (int index = 0; index < 45; ++index)
        write(QStringLiteral("notes/%1/note-%2.txt").arg(index % 4).arg(index),
              "Note " + QByteArray::number(index) + " about " + QByteArray(index % 7 + 1, char('a' + index % 26)));
    copy(QStringLiteral("html/report.html"), QStringLiteral("web/report.html"));
    copy(QStringLiteral("pdf/text-pages.pdf"), QStringLiteral("pdf/text-pages.pdf"));
    copy(QStringLiteral("pdf/scanned-page.pdf"), QStringLiteral("pdf/scanned-page.pdf"));
    copy(QStringLiteral("pdf/not-a-pdf.pdf"), QStringLiteral("pdf/not-a-pdf.pdf"));
    copy(QStringLiteral("pdf/truncated.pdf"), QStringLiteral("pdf/truncated.pdf"));
    copy(QStringLiteral("docx/report.docx"), QStringLiteral("office/report.docx"));
    copy(QStringLiteral("docx/report.docx"), QStringLiteral("office/copy of report.docx"));
    copy(QStringLiteral("xlsx/budget.xlsx"), QStringLiteral("office/budget.xlsx"));
    copy(QStringLiteral("text/empty.txt"), QStringLiteral("notes/empty.txt"));
    copy(QStringLiteral("text/latin1.txt"), QStringLiteral("notes/latin1.txt"));
    write(QStringLiteral("data/table.csv"), "name,amount\nrent,1200\nfood,300\n");
    write(QStringLiteral("notes/0/note-3 copy.txt"), "Note 3 about ddd");
    write(QStringLiteral("notes/2/slow.txt"), "A file that takes a while to read");

    QStringList dumps;
    qint64 failed = 0;
    for (const IndexingPipeline pipeline : {IndexingPipeline::designed, IndexingPipeline::concurrent}) {
        const QString data = folder.filePath(pipeline == IndexingPipeline::designed ? QStringLiteral("designed")
                                                                                    : QStringLiteral("concurrent"));
        auto store = std::make_shared<SQLiteIndexStore>(data + QStringLiteral("/index.sqlite3"), false);
        AppPreferences preferences(data + QStringLiteral("/settings.json"));
        DebugConsole console(nullptr, preferences);
        const ExtractionRegistry registry =
            workerRegistry(data + QStringLiteral("/OCRCheckpoints"), pipeline == IndexingPipeline::designed
                                                                         ? ExtractionWorker::WorkerStart::spawnPerFile
                                                                         : ExtractionWorker::WorkerStart::forkedByHost);
        {
            // Deep OCR waits, so that nothing but the scan writes.
            IndexCoordinator coordinator(store, registry, registry, &console, preferences,
                                         IndexCoordinator::DeepExtraction(noDeepOCR), IndexCoordinator::OnlineOnlyTest(),
                                         nullptr, [] { return true; });
            coordinator.setProcessorCount(8);
            coordinator.setPreparationDeferralTest([] { return false; });
            coordinator.setIndexingPipeline(pipeline);
            // The PDFs, office files and the report start ahead of their batches.
            coordinator.setHeadStartMinimumBytes(2048);
            awaitInEventLoop(coordinator.addRoot(root, IndexingMode::folder));
            // Every file starts a worker, slow to start under the sanitizers.
            ASSERT_TRUE(waitUntil([&] { return !coordinator.hasScanTask() && !coordinator.queuedFullScanReason(); },
                                  std::chrono::minutes(10)));
            awaitInEventLoop(coordinator.shutdown());
        }
        settleBackgroundWork();
        EXPECT_GE(store->indexedDocumentCount(), 50);
        failed = store->failedDocumentCount();
        dumps.append(storedRows(data + QStringLiteral("/index.sqlite3")).join(u'\n'));
    }
    EXPECT_GE(failed, 1);
    ASSERT_FALSE(dumps.first().isEmpty());
    const QStringList designed = dumps.first().split(u'\n');
    const QStringList concurrent = dumps.last().split(u'\n');
    EXPECT_EQ(designed.size(), concurrent.size());
    for (qsizetype index = 0; index < std::min(designed.size(), concurrent.size()); ++index) {
        if (designed[index] != concurrent[index]) {
            ADD_FAILURE() << "first differing row\n designed:   " << designed[index].left(400).toStdString()
                          << "\n concurrent: " << concurrent[index].left(400).toStdString();
            break;
        }
    }
}

// Extractions of text files in the real worker, each of which returns only once lets(name)
// holds, or after a minute: a test acts while a file's extraction is under way.
struct HeldExtractions {
    std::function<bool(const QString &name)> lets;
    // The names of the files whose extractions began, in order.
    QStringList started;
};

QCoro::Task<ExtractedDocument> extractHeldInWorker(QString path, CancellationToken token, QString checkpointRoot,
                                                   std::shared_ptr<HeldExtractions> held)
{
    const QString name = QFileInfo(path).fileName();
    held->started.append(name);
    ExtractedDocument document =
        co_await extractInWorker(std::move(path), token, std::move(checkpointRoot), ExtractionWorker::WorkerStart::forkedByHost);
    QElapsedTimer waited;
    waited.start();
    while (!held->lets(name) && waited.elapsed() < 60'000)
        co_await sleepFor(std::chrono::milliseconds(5), token);
    co_return document;
}

// A change that leaves a file's size and date alone (here its permissions, as chmod makes
// them) reported while the file's extraction is under way: the change is taken up between
// two writes, and the file ends indexed, not failed as a second attempt at its revision.
TEST(IndexingPipelineFileEventTest, AFileChangedWhileItIsExtractedEndsIndexed)
{
    TemporaryFolder folder;
    const QString root = QDir(folder.path()).canonicalPath() + QStringLiteral("/Tree");
    folder.write(QStringLiteral("Tree/held.txt"), "A file whose extraction is under way");
    folder.write(QStringLiteral("Tree/touched.txt"), "A file changed beside it");
    const QString held = root + QStringLiteral("/held.txt");
    const QString touched = root + QStringLiteral("/touched.txt");
    const QString data = folder.filePath(QStringLiteral("data"));
    auto store = std::make_shared<SQLiteIndexStore>(data + QStringLiteral("/index.sqlite3"), false);
    AppPreferences preferences(data + QStringLiteral("/settings.json"));
    DebugConsole console(nullptr, preferences);
    auto extractions = std::make_shared<HeldExtractions>();
    const QString parserVersion = StandardExtractionRegistry::make(false).extractor(QStringLiteral("txt"))->parserVersion();
    const ExtractionRegistry registry({AnyDocumentExtractor(
        {QStringLiteral("txt")}, parserVersion,
        [extractions, checkpoints = data + QStringLiteral("/OCRCheckpoints")](QString path, CancellationToken token) {
            return extractHeldInWorker(std::move(path), std::move(token), checkpoints, extractions);
        })});
    {
        IndexCoordinator coordinator(store, registry, registry, &console, preferences,
                                     IndexCoordinator::DeepExtraction(noDeepOCR), IndexCoordinator::OnlineOnlyTest(),
                                     nullptr, [] { return true; });
        coordinator.setProcessorCount(8);
        coordinator.setPreparationDeferralTest([] { return false; });
        const auto queued = [&coordinator, &root](const QString &path) {
            const auto batch = coordinator.pendingIncrementalChanges().find(root);
            return batch != coordinator.pendingIncrementalChanges().end() && batch->second.priorityPaths.contains(path);
        };
        const auto changesTakenUp = [&console] {
            return std::any_of(console.entries().cbegin(), console.entries().cend(), [](const DebugLogEntry &entry) {
                return entry.message.startsWith(u"Processed ");
            });
        };
        // Once held.txt is under way, the other file changes both and lets the pipeline go
        // on as soon as the monitor has reported them; held.txt's attempt stays open until
        // the changes were taken up.
        bool changed = false;
        bool reported = false;
        extractions->lets = [&](const QString &name) {
            if (name == u"held.txt")
                return changesTakenUp();
            if (!reported && extractions->started.contains(QStringLiteral("held.txt"))) {
                if (!changed) {
                    changed = true;
                    for (const QString &path : {held, touched})
                        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
                }
                reported = queued(held) && queued(touched);
            }
            return reported;
        };
        awaitInEventLoop(coordinator.addRoot(root, IndexingMode::folder));
        ASSERT_TRUE(waitUntil(
            [&] {
                return !coordinator.hasScanTask() && !coordinator.queuedFullScanReason()
                    && coordinator.pendingIncrementalChanges().empty();
            },
            std::chrono::minutes(5)));
        EXPECT_TRUE(changesTakenUp());
        awaitInEventLoop(coordinator.shutdown());
        extractions->lets = [](const QString &) { return true; };
    }
    settleBackgroundWork();

    const std::optional<DocumentRecord> record = store->fetchDocument(held);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->extractionStatus, ExtractionStatus::indexed) << record->errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(store->content(*record->id).value_or(QString()).toStdString(), "A file whose extraction is under way");
    EXPECT_EQ(store->failedDocumentCount(), 0);
}

// Recognises the file in the real worker in deep mode, and kills the worker's host at the
// worker's first report of progress (before it reads a page), until two hosts are killed.
QCoro::Task<ExtractedDocument> extractKillingTheHost(QString path, CancellationToken token, QString checkpointRoot,
                                                     std::shared_ptr<QList<pid_t>> killed)
{
    ExtractionWorker::LaunchOptions options;
    options.deep = true;
    options.executable = QStringLiteral(MAROVI_WORKER_EXECUTABLE);
    options.checkpointRoot = checkpointRoot;
    options.onProgress = [killed](const OCRProgress &) {
        if (killed->size() == 2)
            return;
        for (const pid_t child : ProcessTree::childrenOf(::getpid())) {
            QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(child));
            if (killed->contains(child) || ProcessTree::hasEnded(child) || !commandLine.open(QIODevice::ReadOnly)
                || !commandLine.readAll().split('\0').contains(QByteArray(ExtractionWorker::hostArgument)))
                continue;
            const QList<pid_t> workers = ProcessTree::childrenOf(child);
            if (std::any_of(workers.cbegin(), workers.cend(),
                            [](pid_t worker) { return !ProcessTree::hasEnded(worker); })) {
                killed->append(child);
                ::kill(child, SIGKILL);
                return;
            }
        }
    };
    co_return co_await ExtractionWorker::extract(std::move(path), std::move(options), std::move(token));
}

// A new file whose worker's host is killed, and then the new host it is tried in: no row and
// no failure come of it, and the same session extracts it again after a pause, whether a scan
// met it or a file event reported it.
TEST(IndexingPipelineHostLossTest, ANewFileWhoseExtractionIsInterruptedIsIndexedLaterInTheSameSession)
{
    for (const bool reportedByEvent : {false, true}) {
        SCOPED_TRACE(reportedByEvent ? "reported by a file event" : "met by a scan");
        TemporaryFolder folder;
        const QString root = QDir(folder.path()).canonicalPath() + QStringLiteral("/Tree");
        QDir().mkpath(root);
        // A scanned page, whose worker reports its progress before it reads the page. A file
        // event moves the file in beside a note indexed by the first scan.
        const QString scanned = folder.filePath(QStringLiteral("scan.pdf"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(MAROVI_FIXTURES_DIR "/pdf/scanned-page.pdf"), scanned));
        const QString scan = root + QStringLiteral("/scan.pdf");
        if (reportedByEvent) {
            QFile note(root + QStringLiteral("/note.txt"));
            ASSERT_TRUE(note.open(QIODevice::WriteOnly));
            note.write("Minutes of the meeting");
        } else {
            ASSERT_TRUE(QFile::rename(scanned, scan));
        }
        const QString data = folder.filePath(QStringLiteral("data"));
        auto store = std::make_shared<SQLiteIndexStore>(data + QStringLiteral("/index.sqlite3"), false);
        AppPreferences preferences(data + QStringLiteral("/settings.json"));
        DebugConsole console(nullptr, preferences);
        const QString checkpoints = data + QStringLiteral("/OCRCheckpoints");
        const ExtractionRegistry standard = StandardExtractionRegistry::make(false);
        auto killed = std::make_shared<QList<pid_t>>();
        const ExtractionRegistry registry(
            {AnyDocumentExtractor({QStringLiteral("pdf")}, standard.extractor(QStringLiteral("pdf"))->parserVersion(),
                                  [checkpoints, killed](QString path, CancellationToken token) {
                                      return extractKillingTheHost(std::move(path), std::move(token), checkpoints,
                                                                   killed);
                                  }),
             AnyDocumentExtractor({QStringLiteral("txt")}, standard.extractor(QStringLiteral("txt"))->parserVersion(),
                                  [checkpoints](QString path, CancellationToken token) {
                                      return extractInWorker(std::move(path), std::move(token), checkpoints,
                                                             ExtractionWorker::WorkerStart::forkedByHost);
                                  })});
        {
            IndexCoordinator coordinator(store, registry, registry, &console, preferences,
                                         IndexCoordinator::DeepExtraction(noDeepOCR),
                                         IndexCoordinator::OnlineOnlyTest(), nullptr, [] { return true; });
            coordinator.setProcessorCount(8);
            coordinator.setPreparationDeferralTest([] { return false; });
            coordinator.setFailedPassRetryDelay(std::chrono::milliseconds(100));
            const auto idle = [&coordinator] {
                return !coordinator.hasScanTask() && !coordinator.queuedFullScanReason()
                    && coordinator.pendingIncrementalChanges().empty() && coordinator.changesAwaitingRetry().empty();
            };
            awaitInEventLoop(coordinator.addRoot(root, IndexingMode::folder));
            if (reportedByEvent) {
                ASSERT_TRUE(waitUntil(idle, std::chrono::minutes(5)));
                ASSERT_TRUE(QFile::rename(scanned, scan));
            }
            ASSERT_TRUE(waitUntil([&] { return killed->size() == 2 && idle(); }, std::chrono::minutes(10)));
            awaitInEventLoop(coordinator.shutdown());
        }
        settleBackgroundWork();

        const std::optional<DocumentRecord> record = store->fetchDocument(scan);
        ASSERT_TRUE(record) << "the interrupted file was left out";
        EXPECT_EQ(record->extractionStatus, ExtractionStatus::indexed)
            << record->errorMessage.value_or(QString()).toStdString();
        EXPECT_EQ(store->failedDocumentCount(), 0);
        EXPECT_EQ(store->indexedDocumentCount(), reportedByEvent ? 2 : 1);
        EXPECT_TRUE(std::any_of(console.entries().cbegin(), console.entries().cend(), [](const DebugLogEntry &entry) {
            return entry.message == u"Extraction interrupted: scan.pdf";
        }));
    }
}

// Lets a stopped host go on while it is still this process's child: once it has been reaped,
// its id may name another process.
void continueHost(pid_t host)
{
    if (ProcessTree::childrenOf(::getpid()).contains(host))
        ::kill(host, SIGCONT);
}

// The worker host, killed or stopped while one of its workers extracts a file of a scan:
// the files it had in flight are tried again in a new host, and none is stored as failed.
TEST(IndexingPipelineHostLossTest, AHostKilledOrStoppedMidScanFailsNoFile)
{
    for (const int number : {SIGKILL, SIGSTOP}) {
        SCOPED_TRACE(number);
        TemporaryFolder folder;
        const QString root = QDir(folder.path()).canonicalPath() + QStringLiteral("/Tree");
        QDir().mkpath(root);
        // Recognised with OCR, so its worker runs long enough to be seen.
        ASSERT_TRUE(QFile::copy(QStringLiteral(MAROVI_FIXTURES_DIR "/pdf/scanned-page.pdf"), root + QStringLiteral("/scan.pdf")));
        constexpr int noteCount = 40;
        for (int index = 0; index < noteCount; ++index) {
            QFile note(root + QStringLiteral("/note-%1.txt").arg(index));
            ASSERT_TRUE(note.open(QIODevice::WriteOnly));
            note.write("Minutes of meeting " + QByteArray::number(index));
        }
        const QString data = folder.filePath(QStringLiteral("data"));
        auto store = std::make_shared<SQLiteIndexStore>(data + QStringLiteral("/index.sqlite3"), false);
        AppPreferences preferences(data + QStringLiteral("/settings.json"));
        DebugConsole console(nullptr, preferences);
        const ExtractionRegistry registry =
            workerRegistry(data + QStringLiteral("/OCRCheckpoints"), ExtractionWorker::WorkerStart::forkedByHost);

        pid_t host = -1;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            for (const pid_t child : ProcessTree::childrenOf(::getpid())) {
                QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(child));
                if (!commandLine.open(QIODevice::ReadOnly)
                    || !commandLine.readAll().split('\0').contains(QByteArray(ExtractionWorker::hostArgument)))
                    continue;
                const QList<pid_t> workers = ProcessTree::childrenOf(child);
                if (std::any_of(workers.cbegin(), workers.cend(), [](pid_t worker) { return !ProcessTree::hasEnded(worker); })) {
                    host = child;
                    ::kill(host, number);
                    look.stop();
                    return;
                }
            }
        });
        {
            IndexCoordinator coordinator(store, registry, registry, &console, preferences,
                                         IndexCoordinator::DeepExtraction(noDeepOCR), IndexCoordinator::OnlineOnlyTest(),
                                         nullptr, [] { return true; });
            coordinator.setProcessorCount(8);
            coordinator.setPreparationDeferralTest([] { return false; });
            look.start(5);
            awaitInEventLoop(coordinator.addRoot(root, IndexingMode::folder));
            ASSERT_TRUE(waitUntil([&] { return !coordinator.hasScanTask() && !coordinator.queuedFullScanReason(); },
                                  std::chrono::minutes(10)));
            awaitInEventLoop(coordinator.shutdown());
        }
        settleBackgroundWork();
        look.stop();
        ASSERT_GT(host, 0);
        // A stopped host that nothing asked again is still there.
        continueHost(host);

        EXPECT_EQ(store->failedDocumentCount(), 0);
        EXPECT_EQ(store->indexedDocumentCount(), noteCount + 1);
    }
}

bool isWorkerHost(pid_t pid)
{
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return commandLine.open(QIODevice::ReadOnly)
        && commandLine.readAll().split('\0').contains(QByteArray(ExtractionWorker::hostArgument));
}

// Whether one of the process's descriptors is open on path.
bool holdsOpen(pid_t pid, const QString &path)
{
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
    const QStringList entries = descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    return std::any_of(entries.cbegin(), entries.cend(), [&](const QString &entry) {
        return QFileInfo(descriptors.filePath(entry)).symLinkTarget() == path;
    });
}

// Extracts in the real worker only once the test has held the host: so the worker is asked
// of a host that does not answer.
QCoro::Task<ExtractedDocument> extractOnceHostHeld(QString path, CancellationToken token, QString checkpointRoot,
                                                   std::shared_ptr<bool> held)
{
    while (!*held)
        co_await sleepFor(std::chrono::milliseconds(5), token);
    co_return co_await extractInWorker(std::move(path), std::move(token), std::move(checkpointRoot),
                                       ExtractionWorker::WorkerStart::forkedByHost);
}

// A healthy host held for a while (stopped here, as memory pressure can hold one) while one
// of its workers is in the middle of a long file, and asked meanwhile for the workers of
// other files: they go to a new host, and the long one's file is indexed by the worker
// that was running, not tried again.
TEST(IndexingPipelineHostLossTest, AHostHeldWhileALongWorkerRunsKeepsThatWorkersFile)
{
    TemporaryFolder folder;
    const QString root = QDir(folder.path()).canonicalPath() + QStringLiteral("/Tree");
    QDir().mkpath(root);
    // Recognised with OCR: its worker saves the page's text under the checkpoints' lock,
    // which the test holds, so the worker runs for as long as the test needs.
    ASSERT_TRUE(QFile::copy(QStringLiteral(MAROVI_FIXTURES_DIR "/pdf/scanned-page.pdf"), root + QStringLiteral("/scan.pdf")));
    constexpr int noteCount = 6;
    for (int index = 0; index < noteCount; ++index)
        folder.write(QStringLiteral("Tree/note-%1.txt").arg(index), "Minutes of meeting " + QByteArray::number(index));
    const QString data = folder.filePath(QStringLiteral("data"));
    const QString checkpoints = data + QStringLiteral("/OCRCheckpoints");
    std::optional<OCRCheckpointLock> checkpointLock(std::in_place, checkpoints);
    const QString lockFile = QFileInfo(checkpoints + u'/' + QLatin1String(OCRCheckpointLock::lockFileName)).canonicalFilePath();
    auto store = std::make_shared<SQLiteIndexStore>(data + QStringLiteral("/index.sqlite3"), false);
    AppPreferences preferences(data + QStringLiteral("/settings.json"));
    DebugConsole console(nullptr, preferences);
    const ExtractionRegistry standard = StandardExtractionRegistry::make(false);
    auto held = std::make_shared<bool>(false);
    const ExtractionRegistry registry({
        AnyDocumentExtractor({QStringLiteral("pdf")}, standard.extractor(QStringLiteral("pdf"))->parserVersion(),
                             [checkpoints](QString path, CancellationToken token) {
                                 ExtractionWorker::LaunchOptions options;
                                 options.executable = QStringLiteral(MAROVI_WORKER_EXECUTABLE);
                                 options.checkpointRoot = checkpoints;
                                 // Far past what recognition under the sanitizers on a loaded
                                 // machine and the hold take together.
                                 options.timeout = std::chrono::minutes(10);
                                 return ExtractionWorker::extract(std::move(path), std::move(options), std::move(token));
                             }),
        AnyDocumentExtractor({QStringLiteral("txt")}, standard.extractor(QStringLiteral("txt"))->parserVersion(),
                             [checkpoints, held](QString path, CancellationToken token) {
                                 return extractOnceHostHeld(std::move(path), std::move(token), checkpoints, held);
                             }),
    });

    // The host is held once its worker waits for the lock, and let go six seconds later,
    // once a new host serves the other files; then the lock is let go too.
    pid_t host = -1;
    QElapsedTimer heldFor;
    bool letGo = false;
    // Every worker seen waiting for the lock: each run of the long file's extraction.
    QSet<pid_t> longRuns;
    pid_t firstLongRun = -1;
    // Whether the held host and the long file's first worker were still there when let go.
    bool hostStillHeld = false;
    bool longWorkerStillRunning = false;
    // On a machine too busy for a host to answer twice within its wait, the long file's
    // worker is started directly: there is no host to hold, and the case cannot arise.
    bool startedDirectly = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        bool anotherHost = false;
        for (const pid_t child : ProcessTree::childrenOf(::getpid())) {
            if (!isWorkerHost(child)) {
                if (host < 0 && !startedDirectly && !ProcessTree::hasEnded(child) && holdsOpen(child, lockFile)) {
                    startedDirectly = true;
                    *held = true;
                    checkpointLock.reset();
                }
                continue;
            }
            anotherHost = anotherHost || (host > 0 && child != host);
            for (const pid_t worker : ProcessTree::childrenOf(child)) {
                if (ProcessTree::hasEnded(worker) || !holdsOpen(worker, lockFile))
                    continue;
                longRuns.insert(worker);
                if (host < 0) {
                    host = child;
                    firstLongRun = worker;
                    ::kill(host, SIGSTOP);
                    heldFor.start();
                    *held = true;
                }
            }
        }
        if (host > 0 && !letGo && anotherHost && heldFor.elapsed() >= 6'000) {
            letGo = true;
            hostStillHeld = ProcessTree::childrenOf(::getpid()).contains(host) && !ProcessTree::hasEnded(host);
            longWorkerStillRunning = !ProcessTree::hasEnded(firstLongRun);
            continueHost(host);
            checkpointLock.reset();
        }
    });
    {
        IndexCoordinator coordinator(store, registry, registry, &console, preferences,
                                     IndexCoordinator::DeepExtraction(noDeepOCR), IndexCoordinator::OnlineOnlyTest(),
                                     nullptr, [] { return true; });
        // A window that holds every file: the notes wait in theirs while the scan runs.
        coordinator.setProcessorCount(2 * (noteCount + 1));
        coordinator.setPreparationDeferralTest([] { return false; });
        look.start(5);
        awaitInEventLoop(coordinator.addRoot(root, IndexingMode::folder));
        const bool scanned = waitUntil([&] { return !coordinator.hasScanTask() && !coordinator.queuedFullScanReason(); },
                                       std::chrono::minutes(10));
        look.stop();
        if (host > 0 && !letGo)
            continueHost(host);
        checkpointLock.reset();
        ASSERT_TRUE(scanned);
        awaitInEventLoop(coordinator.shutdown());
    }
    settleBackgroundWork();

    if (startedDirectly)
        GTEST_SKIP() << "no host answered in time, so the long file's worker was started directly";
    ASSERT_GT(host, 0);
    EXPECT_TRUE(letGo);
    EXPECT_TRUE(hostStillHeld) << "the held host was killed";
    EXPECT_TRUE(longWorkerStillRunning) << "the long file's worker died with its held host";
    const std::optional<DocumentRecord> record = store->fetchDocument(root + QStringLiteral("/scan.pdf"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->extractionStatus, ExtractionStatus::indexed) << record->errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(longRuns.size(), 1) << "the long file was extracted again";
    EXPECT_EQ(store->failedDocumentCount(), 0);
    EXPECT_EQ(store->indexedDocumentCount(), noteCount + 1);
    // Retired, the held host ends once its worker has, and nothing is left of it.
    EXPECT_TRUE(waitUntil([&] { return !ProcessTree::childrenOf(::getpid()).contains(host); }))
        << "the retired host is left unreaped";
}

} // namespace
