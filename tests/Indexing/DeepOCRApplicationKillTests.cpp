#include "Common/TemporaryFolder.h"
#include "ProcessTree.h"
#include "Store/DocumentFixtures.h"

#include "Extractors/OCRPageCheckpoints.h"
#include "Extractors/PrivateDirectory.h"
#include "Model/DocumentPageMap.h"
#include "Model/OCRFileRevision.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/FileFingerprint.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <memory>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

const QString drainProcess = QStringLiteral(MAROVI_DRAIN_PROCESS_EXECUTABLE);
const QString workerExecutable = QStringLiteral(MAROVI_WORKER_EXECUTABLE);
// The words of the scanned notice that every page of the test document shows.
const QString scannedWords = QStringLiteral("motion to compel discovery");
constexpr int pageCount = 6;

// Counts the pages saved into one checkpoint folder, page by page: the worker saves every
// page it recognises (an empty one too) atomically, linking or renaming the finished file
// into place, and never saves a page it took from the folder, so each page file that
// appears is one recognition.
class RecognitionCounter {
public:
    explicit RecognitionCounter(const QString &folder)
        : m_descriptor(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        PrivateDirectory::create(folder);
        ::inotify_add_watch(m_descriptor, QFile::encodeName(folder).constData(), IN_CREATE | IN_MOVED_TO);
    }
    ~RecognitionCounter() { ::close(m_descriptor); }
    RecognitionCounter(const RecognitionCounter &) = delete;
    RecognitionCounter &operator=(const RecognitionCounter &) = delete;

    bool isWatching() const { return m_descriptor >= 0; }

    // Reads the page files that appeared meanwhile, waiting up to timeoutMs for the first.
    void take(int timeoutMs)
    {
        pollfd ready {m_descriptor, POLLIN, 0};
        if (::poll(&ready, 1, timeoutMs) <= 0)
            return;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t length = ::read(m_descriptor, buffer, sizeof buffer);
            if (length <= 0)
                return;
            for (ssize_t offset = 0; offset < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
                static const QRegularExpression pageFile(QStringLiteral("^\\d+\\.txt$"));
                if (event->len > 0 && pageFile.match(QFile::decodeName(event->name)).hasMatch())
                    ++m_counts[QFile::decodeName(event->name).chopped(4).toInt()];
                offset += qsizetype(sizeof(inotify_event)) + event->len;
            }
        }
    }

    // How often each page was saved, by page index.
    const QMap<int, int> &counts() const { return m_counts; }
    int total() const
    {
        int sum = 0;
        for (const int count : m_counts)
            sum += count;
        return sum;
    }

private:
    int m_descriptor = -1;
    QMap<int, int> m_counts;
};

// The application killed with SIGKILL while deep OCR of a long scanned document is half
// way: its first pages committed, more recognised and saved, the rest still being read.
class DeepOCRApplicationKillTest : public ::testing::Test {
public:
    TemporaryFolder folder;
    QString path;
    qint64 documentID = 0;
    std::unique_ptr<RecognitionCounter> recognitions;

    QString databasePath() const { return folder.filePath(QStringLiteral("index/veltora.sqlite3")); }
    QString checkpointRoot() const { return folder.filePath(QStringLiteral("OCRCheckpoints")); }

    void SetUp() override
    {
        QDir().mkpath(folder.filePath(QStringLiteral("root")));
        QDir().mkpath(folder.filePath(QStringLiteral("sysfs")));
        path = folder.filePath(QStringLiteral("root/scan.pdf"));
        QStringList pages;
        for (int page = 0; page < pageCount; ++page)
            pages.append(QStringLiteral(MAROVI_FIXTURES_DIR "/pdf/scanned-page.pdf"));
        ASSERT_EQ(QProcess::execute(QStringLiteral("pdfunite"), pages << path), 0);

        // The row as indexing leaves a scan it did not read: the file exactly, no text yet.
        const OCRFileRevision revision = OCRFileRevision::read(path);
        DocumentRecord document = documentAt(folder.filePath(QStringLiteral("root")), path);
        document.size = revision.size;
        document.modifiedAt = double(revision.modifiedSeconds) + double(revision.modifiedNanoseconds) / 1e9;
        document.fingerprint = FileFingerprint::fingerprint(path);
        document.parserVersion = QStringLiteral("pdfkit-ocr-v1");
        SQLiteIndexStore store(databasePath(), false);
        store.apply({upsertOf(document, QString(), true)});
        documentID = *store.fetchDocument(path)->id;

        recognitions = std::make_unique<RecognitionCounter>(
            OCRPageCheckpoints::make(path, checkpointRoot(), true).directory.toLocalFile());
        ASSERT_TRUE(recognitions->isWatching());
    }

    void startApplication(QProcess &application) const
    {
        application.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        application.start(drainProcess, {databasePath(), checkpointRoot(), workerExecutable,
                                         folder.filePath(QStringLiteral("sysfs"))});
        ASSERT_TRUE(application.waitForStarted());
    }

    struct Stored {
        QString text;
        qint64 pending = 0;
        std::optional<QString> note;
        std::optional<double> retryAt;
    };

    // Read while no application runs, through a write store as the next launch opens it.
    Stored stored() const
    {
        SQLiteIndexStore store(databasePath(), false);
        return {store.content(documentID).value_or(QString()), store.pendingDeepOCRCount(std::nullopt),
                store.fetchDocument(path)->errorMessage, store.nextDeepOCRRetry(std::nullopt)};
    }
};

TEST_F(DeepOCRApplicationKillTest, NextPassResumesFromSavedPagesRecognisingNoPageTwiceAndKeepingCommittedOnes)
{
    QProcess application;
    startApplication(application);
    // Killed once pages have been committed and a later page is saved but not yet
    // committed: the session writes again only 3 seconds after its first write.
    bool committed = false;
    QList<pid_t> workers;
    while (!committed || recognitions->total() < 2) {
        ASSERT_NE(application.state(), QProcess::NotRunning)
            << "the document was finished before the kill: " << application.readAll().constData();
        application.waitForReadyRead(10);
        committed = committed || application.readAll().contains("updated\n");
        recognitions->take(10);
        workers = ProcessTree::childrenOf(pid_t(application.processId()));
    }
    // 0 once the application has ended: a signal to this process's group.
    const pid_t pid = pid_t(application.processId());
    ASSERT_GT(pid, 0) << "the document was finished before the kill";
    ::kill(pid, SIGKILL);
    application.waitForFinished();
    ASSERT_FALSE(workers.isEmpty());
    // Its extraction worker dies with it; a page it saved meanwhile counts for this run.
    for (const pid_t worker : std::as_const(workers)) {
        while (!ProcessTree::hasEnded(worker))
            recognitions->take(10);
    }
    recognitions->take(0);

    const Stored afterKill = stored();
    const int committedPages = int(afterKill.text.count(scannedWords));
    const int savedPages = recognitions->total();
    EXPECT_GE(committedPages, 1) << "pages were committed before the kill";
    EXPECT_LT(committedPages, pageCount);
    EXPECT_LT(savedPages, pageCount) << "the kill came while pages were still being read";
    EXPECT_EQ(afterKill.pending, 1);
    EXPECT_EQ(afterKill.note, QStringLiteral("OCR page progress saved"));
    EXPECT_EQ(afterKill.retryAt, std::nullopt) << "nothing holds the document back from the next pass";

    QProcess restarted;
    startApplication(restarted);
    // However long a loaded machine takes: the test's own time limit still stands.
    ASSERT_TRUE(restarted.waitForFinished(-1));
    const QByteArray output = restarted.readAll();
    ASSERT_EQ(restarted.exitCode(), 0) << output.constData();
    ASSERT_TRUE(output.endsWith("finished\n")) << output.constData();
    recognitions->take(0);

    EXPECT_EQ(recognitions->total(), pageCount)
        << "the next pass recognised only the pages without a saved text, "
        << savedPages << " of them saved before the kill";
    for (int page = 0; page < pageCount; ++page)
        EXPECT_EQ(recognitions->counts().value(page), 1) << "page " << page;
    const Stored finished = stored();
    EXPECT_EQ(finished.text.count(scannedWords), pageCount) << qPrintable(finished.text);
    EXPECT_EQ(finished.pending, 0);
    const SQLiteIndexStore store(databasePath(), false);
    const std::optional<DocumentPageMap> map = store.pageMap(documentID);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->pages(finished.text).size(), pageCount);
}

} // namespace
