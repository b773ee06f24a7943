#include "Common/TemporaryFolder.h"
#include "Extractors/ExtractionInterrupted.h"
#include "Extractors/ExtractionWorker.h"
#include "Extractors/ExtractionWorkerRequest.h"
#include "Extractors/KeptWorkers.h"
#include "Extractors/OCRCheckpointLock.h"
#include "Extractors/OCRPageCheckpoints.h"
#include "Extractors/WorkerHost.h"
#include "Model/ExtractedDocument.h"
#include "Model/ExtractionError.h"
#include "Model/IndexedPageText.h"
#include "Model/JsonDecodingError.h"
#include "Model/OCRProgress.h"
#include "Model/PosixError.h"
#include "Model/TextUtilities.h"
#include "Support/AwaitInEventLoop.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"
#include "Support/OCRWorkDeferred.h"
#include "Support/SleepFor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <functional>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;
using ExtractionWorker::LaunchOptions;

namespace {

const QString workerExecutable = QStringLiteral(MAROVI_WORKER_EXECUTABLE);
const QString applicationExecutable = QStringLiteral(MAROVI_APPLICATION_EXECUTABLE);

const QString timedOut
    = QStringLiteral("Document processing timed out; the helper was stopped. Completed OCR pages are saved.");
const QString outputLimit = QStringLiteral("Document processing exceeded its output limit");

QString fixture(const QString &name)
{
    return QStringLiteral(MAROVI_FIXTURES_DIR "/") + name;
}

QString exitedUnexpectedly(int status)
{
    return QStringLiteral("Document processing helper exited unexpectedly (%1). The file can be retried.").arg(status);
}

// What work fails with, as one comparable text: the sentence of an ExtractionError, or
// the name of any other outcome.
QString failureOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const ExtractionError &error) {
        return error.message();
    } catch (const JsonDecodingError &) {
        return QStringLiteral("JsonDecodingError");
    } catch (const CancellationError &) {
        return QStringLiteral("CancellationError");
    } catch (const OCRWorkDeferred &) {
        return QStringLiteral("OCRWorkDeferred");
    } catch (const ExtractionInterrupted &) {
        return QStringLiteral("ExtractionInterrupted");
    } catch (const PosixError &error) {
        return QStringLiteral("PosixError: ") + error.message();
    } catch (const std::exception &error) {
        return QStringLiteral("unexpected: ") + QString::fromUtf8(error.what());
    }
    return QStringLiteral("no failure");
}

struct ProcessState {
    char state = 'X';
    pid_t parent = 0;
};

// State and parent from /proc; 'X' for a process that no longer exists.
ProcessState processState(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    // The command name in parentheses may itself hold spaces or parentheses.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 2 || fields.at(0).isEmpty())
        return {};
    return {fields.at(0).at(0), pid_t(fields.at(1).toInt())};
}

bool hasEnded(pid_t pid)
{
    const char state = processState(pid).state;
    return state == 'X' || state == 'Z';
}

// A process sent SIGKILL ends as soon as the kernel runs it again; this waits for that
// without making the test depend on how soon that is.
bool endsEventually(pid_t pid)
{
    for (int attempt = 0; attempt < 6'000 && !hasEnded(pid); ++attempt)
        QThread::msleep(5);
    return hasEnded(pid);
}

QByteArray commandLineOf(pid_t pid)
{
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return commandLine.open(QIODevice::ReadOnly) ? commandLine.readAll() : QByteArray();
}

bool isWorkerHost(pid_t pid)
{
    return commandLineOf(pid).split('\0').contains(QByteArray(ExtractionWorker::hostArgument));
}

// The children of parent that have not ended.
QList<pid_t> runningChildrenOf(pid_t parent)
{
    QList<pid_t> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isNumber = false;
        const pid_t pid = entry.toInt(&isNumber);
        if (!isNumber)
            continue;
        const ProcessState state = processState(pid);
        if (state.parent == parent && state.state != 'Z' && state.state != 'X')
            children.append(pid);
    }
    return children;
}

// The worker hosts this process has running; the host outlives the extractions.
QList<pid_t> runningHosts()
{
    QList<pid_t> hosts = runningChildrenOf(::getpid());
    hosts.removeIf([](pid_t pid) { return !isWorkerHost(pid); });
    return hosts;
}

// The workers still running: the children of this process and those of its worker host.
QList<pid_t> runningWorkers()
{
    QList<pid_t> workers;
    for (const pid_t child : runningChildrenOf(::getpid())) {
        if (isWorkerHost(child))
            workers.append(runningChildrenOf(child));
        else
            workers.append(child);
    }
    return workers;
}

pid_t readPid(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return pid_t(file.readAll().trimmed().toInt());
}

// Live processes whose command line holds marker, as a tool's holds the path of the file
// it reads.
QList<pid_t> processesNaming(const QString &marker)
{
    QList<pid_t> found;
    const QByteArray bytes = marker.toUtf8();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isNumber = false;
        const pid_t pid = entry.toInt(&isNumber);
        if (!isNumber || hasEnded(pid))
            continue;
        if (commandLineOf(pid).contains(bytes))
            found.append(pid);
    }
    return found;
}

pid_t waitForProcessNaming(const QString &marker)
{
    for (int attempt = 0; attempt < 1'200; ++attempt) {
        const QList<pid_t> found = processesNaming(marker);
        if (!found.isEmpty())
            return found.first();
        QThread::msleep(50);
    }
    return -1;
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

// Waits for every process naming marker to end; kills whatever is still left after a
// generous wait, so that a failing test leaves nothing running.
bool noneRemainEventually(const QString &marker)
{
    for (int attempt = 0; attempt < 600 && !processesNaming(marker).isEmpty(); ++attempt)
        QThread::msleep(50);
    const QList<pid_t> survivors = processesNaming(marker);
    for (const pid_t pid : survivors)
        ::kill(pid, SIGKILL);
    return survivors.isEmpty();
}

// Looks every 5 ms, while it lives, for a process naming marker (a worker's tool names the
// file it reads) and hands the first one it finds to onSighting, once.
class ToolSighting {
public:
    ToolSighting(QString marker, std::function<void(pid_t tool)> onSighting)
    {
        QObject::connect(&m_look, &QTimer::timeout,
                         [this, marker = std::move(marker), onSighting = std::move(onSighting)] {
                             const QList<pid_t> tools = processesNaming(marker);
                             if (tools.isEmpty())
                                 return;
                             m_look.stop();
                             onSighting(tools.first());
                         });
        m_look.start(5);
    }

private:
    QTimer m_look;
};

QByteArray eventLine(const nlohmann::json &event)
{
    return QByteArray::fromStdString(event.dump()) + '\n';
}

QByteArray pageLine(qint64 page, qint64 totalPages, const QString &text = QStringLiteral("Page text"))
{
    return eventLine(
        {{"page", {{"page", page}, {"totalPages", totalPages}, {"text", text.toStdString()}, {"complete", true}}}});
}

QByteArray resultLine(const QString &text = QStringLiteral("Result text"))
{
    return eventLine({{"result",
                       {{"text", text.toStdString()},
                        {"parserVersion", "plaintext-v2"},
                        {"diagnostics", nlohmann::json::array()},
                        {"needsDeepOCR", false}}}});
}

QByteArray errorLine(const std::string &text)
{
    return eventLine({{"error", text}});
}

class ExtractionWorkerTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    const QString root = folder.filePath(QStringLiteral("OCRCheckpoints"));

    LaunchOptions options(bool deep = false) const
    {
        LaunchOptions result;
        result.deep = deep;
        result.checkpointRoot = root;
        result.executable = workerExecutable;
        // Far past what a loaded machine needs (the sanitizers slow a worker down many
        // times over); the tests of time-outs set their own.
        result.timeout = std::chrono::minutes(10);
        return result;
    }

    // A stand-in is no worker host: it is spawned for each file.
    LaunchOptions standInOptions() const
    {
        LaunchOptions result = options();
        result.workerStart = ExtractionWorker::WorkerStart::spawnPerFile;
        return result;
    }

    // A copy, so that each test has a file revision, and so checkpoints, of its own.
    QString copied(const QString &fixtureName, const QString &name = {}) const
    {
        const QString path = folder.filePath(name.isEmpty() ? QFileInfo(fixtureName).fileName() : name);
        EXPECT_TRUE(QFile::copy(fixture(fixtureName), path));
        return path;
    }

    QString textFile(const QString &name = QStringLiteral("note.txt")) const
    {
        return folder.write(name, "A short note about the lease.\n");
    }

    // An executable standing in for the worker: it takes the whole request, as a worker
    // does (a request that keeps the worker is one line), then runs body.
    QString standIn(const QString &name, const QByteArray &body) const
    {
        const QString path = folder.write(
            name, "#!/bin/sh\nIFS= read -r request || :\ncase $request in *'\"keep\":true'*) ;; *) cat > /dev/null ;; esac\n"
                      + body);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // A WordPerfect document of a terabyte of holes: too large for the converter, so it
    // goes to the strings tool, which reads zeros for far longer than any test runs.
    QString endlessWordPerfectFile() const
    {
        const QString path = folder.write(QStringLiteral("endless.wpd"), QByteArray());
        QFile file(path);
        EXPECT_TRUE(file.resize(qint64(1) << 40));
        return path;
    }

    QString leaderFile() const { return folder.filePath(QStringLiteral("leader.pid")); }
    QString memberFile() const { return folder.filePath(QStringLiteral("member.pid")); }

    // A stand-in that notes its own id in leaderFile() and that of a process it leaves in
    // its group in memberFile(), sends the first page of totalPages and then waits for ever.
    QString standInLeavingAMember(const QString &name, qint64 totalPages) const
    {
        return standIn(name, "echo $$ > '" + leaderFile().toUtf8() + "'\nsleep 1000 &\necho $! > '"
                                 + memberFile().toUtf8() + "'\nprintf '%s\\n' '" + pageLine(0, totalPages).trimmed()
                                 + "'\nwait\n");
    }

    // A stand-in that writes output exactly as given and exits with status.
    QString standInWriting(const QByteArray &output, int status = 0) const
    {
        const QString outputPath = folder.write(QStringLiteral("output.bin"), output);
        return standIn(QStringLiteral("writes-output"),
                       "cat '" + outputPath.toUtf8() + "'\nexit " + QByteArray::number(status) + "\n");
    }

    static ExtractedDocument extract(const QString &path, LaunchOptions launchOptions,
                                     CancellationToken token = CancellationToken())
    {
        return awaitInEventLoop(ExtractionWorker::extract(path, std::move(launchOptions), std::move(token)));
    }
};

TEST_F(ExtractionWorkerTest, TextPDFPagesAndProgressReachTheCallbacksBeforeTheResult)
{
    const QString path = copied(QStringLiteral("pdf/text-pages.pdf"));
    LaunchOptions launch = options();
    QList<IndexedPageText> pages;
    QList<OCRProgress> progress;
    launch.onPage = [&pages](IndexedPageText page) -> QCoro::Task<void> {
        pages.append(std::move(page));
        co_return;
    };
    launch.onProgress = [&progress](const OCRProgress &report) { progress.append(report); };

    const ExtractedDocument document = extract(path, launch);

    EXPECT_TRUE(document.text.startsWith(QStringLiteral("Engagement letter. The \uFB01rm will represent the client")));
    EXPECT_TRUE(document.text.endsWith(QStringLiteral("service of the summons and complaint.")));
    EXPECT_EQ(document.parserVersion, QStringLiteral("pdfkit-ocr-v1"));
    EXPECT_FALSE(document.needsDeepOCR);
    EXPECT_EQ(document.ocrCheckpoint, OCRPageCheckpoints::make(path, root, true));
    ASSERT_TRUE(document.pageMap);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages.at(0).page, 0);
    EXPECT_EQ(pages.at(1).totalPages, 2);
    EXPECT_EQ(document.pageMap->pages(document.text), pages);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.first(), (OCRProgress {QStringLiteral("text-pages.pdf"), 0, 2}));
    EXPECT_EQ(progress.last(), (OCRProgress {QStringLiteral("text-pages.pdf"), 2, 2}));
    EXPECT_TRUE(runningWorkers().isEmpty());
}

TEST_F(ExtractionWorkerTest, DeepModeRecognisesScannedPDFsAndImages)
{
    const struct {
        const char *fixture;
        const char *expectedWords;
        const char *diagnostic;
    } cases[] = {
        {"pdf/scanned-page.pdf", "motion to compel discovery", "OCR: 1 page (accurate)"},
        {"images/notice.png", "ORDER TO SHOW CAUSE", "Image OCR (accurate)"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.fixture);
        const QString path = copied(QString::fromLatin1(testCase.fixture));
        LaunchOptions launch = options(true);
        QList<IndexedPageText> pages;
        QList<OCRProgress> progress;
        launch.onPage = [&pages](IndexedPageText page) -> QCoro::Task<void> {
            pages.append(std::move(page));
            co_return;
        };
        launch.onProgress = [&progress](const OCRProgress &report) { progress.append(report); };

        const ExtractedDocument document = extract(path, launch);

        EXPECT_TRUE(document.text.contains(QString::fromLatin1(testCase.expectedWords))) << qPrintable(document.text);
        EXPECT_EQ(document.diagnostics, QStringList {QString::fromLatin1(testCase.diagnostic)});
        EXPECT_FALSE(document.needsDeepOCR);
        ASSERT_EQ(pages.size(), 1);
        EXPECT_TRUE(pages.at(0).complete);
        EXPECT_TRUE(pages.at(0).text.contains(QString::fromLatin1(testCase.expectedWords)));
        ASSERT_FALSE(progress.isEmpty());
        EXPECT_EQ(progress.last(), (OCRProgress {QFileInfo(path).fileName(), 1, 1}));
        ASSERT_TRUE(document.ocrCheckpoint);
        EXPECT_TRUE(OCRPageCheckpoints::text(*document.ocrCheckpoint, 0))
            << "the recognised page is saved for later runs";
    }
}

TEST_F(ExtractionWorkerTest, WithoutDeepModeImagesWaitAndOnlyOnePDFPageIsRecognised)
{
    const ExtractedDocument image = extract(copied(QStringLiteral("images/notice.png")), options(false));
    EXPECT_EQ(image.text, QString());
    EXPECT_TRUE(image.needsDeepOCR);

    const ExtractedDocument pdf = extract(copied(QStringLiteral("pdf/image-pages.pdf")), options(false));
    EXPECT_TRUE(pdf.needsDeepOCR);
    EXPECT_TRUE(pdf.diagnostics.contains(QStringLiteral("OCR limited to 1 page: 4 image pages awaiting deep OCR")))
        << qPrintable(pdf.diagnostics.join(u'|'));
}

TEST_F(ExtractionWorkerTest, PicksTheExtractorByTheLowerCasedExtension)
{
    const ExtractedDocument text = extract(copied(QStringLiteral("text/utf8.txt")), options());
    EXPECT_EQ(text.text, QStringLiteral("Café déjà vu, naïve “quotes” € 5"));
    EXPECT_EQ(text.parserVersion, QStringLiteral("plaintext-v2"));

    const ExtractedDocument capitals
        = extract(copied(QStringLiteral("pdf/text-pages.pdf"), QStringLiteral("LETTER.PDF")), options());
    EXPECT_EQ(capitals.parserVersion, QStringLiteral("pdfkit-ocr-v1"));
    EXPECT_TRUE(capitals.text.startsWith(QStringLiteral("Engagement letter.")));

    // Spaces, non-ASCII letters and URL syntax in the name reach the worker unchanged.
    const QString awkward = textFile(QStringLiteral("Résumé #2 100% [draft]?.txt"));
    EXPECT_EQ(extract(awkward, options()).text, QStringLiteral("A short note about the lease."));
}

TEST_F(ExtractionWorkerTest, BrokenPDFsAndUnknownTypesEndInTheirSentence)
{
    const QString empty = folder.write(QStringLiteral("empty.pdf"), QByteArray());
    const struct {
        QString path;
        QString message;
    } cases[] = {
        {copied(QStringLiteral("pdf/truncated.pdf")), QStringLiteral("Unable to open PDF")},
        {copied(QStringLiteral("pdf/not-a-pdf.pdf")), QStringLiteral("Unable to open PDF")},
        {empty, QStringLiteral("Unable to open PDF")},
        {copied(QStringLiteral("pdf/encrypted.pdf")),
         QStringLiteral("Password-protected PDF; unlock a copy before indexing")},
        {textFile(QStringLiteral("notes.xyz")), QStringLiteral("Unsupported file type")},
        {textFile(QStringLiteral("README")), QStringLiteral("Unsupported file type")},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(qPrintable(testCase.path));
        EXPECT_EQ(failureOf([&] { extract(testCase.path, options()); }), testCase.message);
    }
    EXPECT_TRUE(runningWorkers().isEmpty());
}

TEST_F(ExtractionWorkerTest, AnythingButAFileOrPackageIsRefusedUnopened)
{
    // A FIFO would hold its reader until a writer comes, that is until the time-out,
    // whatever reader its name picks. Links count as what they point to, as the readers
    // follow them.
    enum class Kind { fifo, link, present };
    const QString fifo = folder.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString unsupported = QStringLiteral("Unsupported file type");
    folder.write(QStringLiteral("bundle.rtfd/TXT.rtf"), "{\\rtf1\\ansi A note kept in a package.}");
    const struct {
        const char *name;
        Kind kind;
        QString target;
        QString outcome;
    } cases[] = {
        {"report.pdf", Kind::fifo, {}, unsupported},
        {"notes.txt", Kind::fifo, {}, unsupported},
        {"letter.doc", Kind::fifo, {}, unsupported},
        {"pipe-link.pdf", Kind::link, fifo, unsupported},
        {"device.txt", Kind::link, QStringLiteral("/dev/zero"), unsupported},
        {"link.txt", Kind::link, textFile(), QStringLiteral("A short note about the lease.")},
        {"bundle.rtfd", Kind::present, {}, QStringLiteral("A note kept in a package.")},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const QString path = folder.filePath(QString::fromLatin1(testCase.name));
        if (testCase.kind == Kind::fifo) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        if (testCase.kind == Kind::link) {
            ASSERT_TRUE(QFile::link(testCase.target, path));
        }
        QString text;
        const QString failure = failureOf([&] { text = extract(path, options()).text; });
        EXPECT_EQ(text.isEmpty() ? failure : text, testCase.outcome);
    }
    EXPECT_TRUE(runningWorkers().isEmpty());
}

TEST_F(ExtractionWorkerTest, FileDeletedWhileQueuedFailsWithTheSystemsSentence)
{
    for (const QString &name : {QStringLiteral("gone.pdf"), QStringLiteral("gone.txt"), QStringLiteral("gone.png")}) {
        SCOPED_TRACE(qPrintable(name));
        const QString path = textFile(name);
        ASSERT_TRUE(QFile::remove(path));
        EXPECT_EQ(failureOf([&] { extract(path, options(true)); }), QStringLiteral("No such file or directory"));
    }
}

TEST_F(ExtractionWorkerTest, TheApplicationExecutableServesAsTheWorkerToo)
{
    LaunchOptions launch = options();
    launch.executable = applicationExecutable;
    EXPECT_EQ(extract(textFile(), launch).text, QStringLiteral("A short note about the lease."));
}

TEST_F(ExtractionWorkerTest, RequestOfExactlyTheLimitIsSentAndOneByteMoreIsRefusedBeforeLaunch)
{
    const QString path = textFile();
    // The checkpoint root is only sent, never used for a text file, so it can pad the
    // request to any size.
    const auto requestSize = [&](qsizetype padding) {
        const ExtractionWorker::Request request {
            .source = QUrl::fromLocalFile(path),
            .deep = false,
            .checkpointRoot = QUrl::fromLocalFile(root + u'/' + QString(padding, u'c')),
        };
        return qsizetype(nlohmann::json(request).dump().size());
    };
    const qsizetype padding = ExtractionWorker::requestLimit - requestSize(0);
    ASSERT_EQ(requestSize(padding), ExtractionWorker::requestLimit);

    LaunchOptions launch = options();
    launch.checkpointRoot = root + u'/' + QString(padding, u'c');
    EXPECT_EQ(extract(path, launch).text, QStringLiteral("A short note about the lease."));

    // A missing executable shows that nothing is launched: launching it would fail with
    // the system's error instead.
    launch.checkpointRoot = root + u'/' + QString(padding + 1, u'c');
    launch.executable = folder.filePath(QStringLiteral("no-such-worker"));
    EXPECT_EQ(failureOf([&] { extract(path, launch); }), QStringLiteral("Extraction path is too long"));
}

TEST_F(ExtractionWorkerTest, MissingExecutableFailsWithTheSystemsError)
{
    LaunchOptions launch = options();
    launch.executable = folder.filePath(QStringLiteral("no-such-worker"));
    EXPECT_EQ(failureOf([&] { extract(textFile(), launch); }), QStringLiteral("PosixError: No such file or directory"));
}

TEST_F(ExtractionWorkerTest, WhatTheWorkerWritesDecidesTheOutcome)
{
    const QString longText(TextUtilities::extractedTextCharacterLimit + 1, u'a');
    const struct {
        const char *name;
        QByteArray output;
        int status;
        QString outcome;
    } cases[] = {
        {"result, then exit 0", pageLine(0, 1) + resultLine(), 0, QStringLiteral("no failure")},
        {"exit 0 without a result", pageLine(0, 1), 0, exitedUnexpectedly(0)},
        {"result, then exit 1", resultLine(), 1, exitedUnexpectedly(1)},
        {"bytes after the last line feed", resultLine() + "{", 0, exitedUnexpectedly(0)},
        {"error, then exit 0", errorLine("Unable to open PDF"), 0, QStringLiteral("Unable to open PDF")},
        {"an event after the result", resultLine() + pageLine(0, 1), 0, QStringLiteral("Invalid helper response")},
        {"an event after an error", errorLine("Failed") + errorLine("Again"), 1,
         QStringLiteral("Invalid helper response")},
        {"an empty event changes nothing", "{}\n" + resultLine(), 0, QStringLiteral("no failure")},
        {"page equal to the page count", pageLine(1, 1), 0, QStringLiteral("Invalid helper page")},
        {"negative page", pageLine(-1, 1), 0, QStringLiteral("Invalid helper page")},
        {"too many pages", pageLine(0, 1'000'001), 0, QStringLiteral("Invalid helper page")},
        {"most pages allowed", pageLine(999'999, 1'000'000) + resultLine(), 0, QStringLiteral("no failure")},
        {"page text over the limit", pageLine(0, 1, longText), 0, QStringLiteral("Invalid helper page")},
        {"page text at the limit", pageLine(0, 1, longText.chopped(1)) + resultLine(), 0, QStringLiteral("no failure")},
        {"result text over the limit", resultLine(longText), 0,
         QStringLiteral("Document processing exceeded its text limit")},
        {"result text at the limit", resultLine(longText.chopped(1)), 0, QStringLiteral("no failure")},
        {"a line that is not JSON", "not json\n" + resultLine(), 0, QStringLiteral("JsonDecodingError")},
        {"an empty line", "\n" + resultLine(), 0, QStringLiteral("JsonDecodingError")},
        {"an event of the wrong shape", "{\"page\":{\"page\":0}}\n", 0, QStringLiteral("JsonDecodingError")},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const QString worker = standInWriting(testCase.output, testCase.status);
        LaunchOptions launch = standInOptions();
        launch.executable = worker;
        EXPECT_EQ(failureOf([&] { extract(textFile(), launch); }), testCase.outcome);
    }
}

// A worker asked to stay is kept only once it has answered and then said that it waits,
// with nothing after that.
TEST_F(ExtractionWorkerTest, WhatAWorkerAskedToStayWritesDecidesWhetherItIsKept)
{
    const QByteArray waiting = eventLine({{"waiting", true}});
    // Each stand-in waits for a next request once it has said that it would; one that said
    // nothing ends.
    const struct {
        const char *name;
        QByteArray output;
        QString outcome;
        bool kept;
    } cases[] = {
        {"result, then waiting", resultLine() + waiting, QStringLiteral("no failure"), true},
        {"error, then waiting", errorLine("Unable to open PDF") + waiting, QStringLiteral("Unable to open PDF"), true},
        {"result, then its end", resultLine(), QStringLiteral("no failure"), false},
        {"waiting before the answer", waiting + resultLine(), QStringLiteral("Invalid helper response"), false},
        {"waiting twice", resultLine() + waiting + waiting, QStringLiteral("Invalid helper response"), false},
        {"an event after waiting", resultLine() + waiting + pageLine(0, 1), QStringLiteral("Invalid helper response"),
         false},
        {"bytes after waiting", resultLine() + waiting + "{", QStringLiteral("Invalid helper response"), false},
        {"waiting false", resultLine() + eventLine({{"waiting", false}}), QStringLiteral("Invalid helper response"),
         false},
    };
    LaunchOptions launch = options();
    launch.workerStart = ExtractionWorker::WorkerStart::keptBetweenFiles;
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // No host: a stand-in spawned for the file, which takes one request and, having
        // answered, waits for the next until its input ends.
        const QString outputPath = folder.write(QStringLiteral("output.bin"), testCase.output);
        launch.executable = standIn(QString::fromLatin1(testCase.name).replace(u' ', u'-'),
                                    "cat '" + outputPath.toUtf8() + "'\n"
                                        + (testCase.output.contains("waiting") ? "read -r next\n" : ""));
        EXPECT_EQ(failureOf([&] { extract(textFile(), launch); }), testCase.outcome);
        EXPECT_EQ(KeptWorkers::count(), testCase.kept ? 1 : 0);
        KeptWorkers::letGoAll();
        // One look: a worker let go may end between two.
        const QList<pid_t> left = runningWorkers();
        EXPECT_TRUE(std::all_of(left.cbegin(), left.cend(), endsEventually));
    }
}

TEST_F(ExtractionWorkerTest, FailureOfThePageHandlerPassesUnchanged)
{
    LaunchOptions launch = standInOptions();
    launch.executable = standInWriting(pageLine(0, 1) + resultLine());
    launch.onPage = [](IndexedPageText) -> QCoro::Task<void> {
        throw ExtractionError(QStringLiteral("The caller could not keep the page"));
        co_return;
    };
    EXPECT_EQ(failureOf([&] { extract(textFile(), launch); }), QStringLiteral("The caller could not keep the page"));
}

TEST_F(ExtractionWorkerTest, LinesAndOutputAreLimited)
{
    // The longest line that passes: 33,554,431 bytes and its line feed, nothing after it
    // in the same read. JSON allows the padding of white space after the object.
    const auto paddedErrorLine = [](qsizetype lineBytes) {
        QByteArray line = R"({"error":"Long line"})";
        line.append(QByteArray(lineBytes - line.size(), ' '));
        return line + '\n';
    };
    LaunchOptions launch = standInOptions();
    launch.executable = standInWriting(paddedErrorLine(ExtractionWorker::lineLimit - 1));
    EXPECT_EQ(failureOf([&] { extract(textFile(), launch); }), QStringLiteral("Long line"));

    launch.executable = standInWriting(paddedErrorLine(ExtractionWorker::lineLimit));
    EXPECT_EQ(failureOf([&] { extract(textFile(), launch); }), outputLimit);

    // Valid events without end: the total gives out after 96 MB.
    const QByteArray progressLine = eventLine(
        {{"progress", {{"fileName", std::string(1'000'000, 'f')}, {"completedPages", 0}, {"totalPages", 1}}}});
    const QString linePath = folder.write(QStringLiteral("progress-line"), progressLine);
    launch.executable
        = standIn(QStringLiteral("endless-progress"), "while :; do cat '" + linePath.toUtf8() + "'; done\n");
    qint64 progressEvents = 0;
    launch.onProgress = [&progressEvents](const OCRProgress &) { ++progressEvents; };
    EXPECT_EQ(failureOf([&] { extract(textFile(), launch); }), outputLimit);
    // Every whole line before the read that crosses the limit was handled.
    EXPECT_GE(progressEvents, ExtractionWorker::outputLimit / progressLine.size() - 1);
    EXPECT_LE(progressEvents, ExtractionWorker::outputLimit / progressLine.size());
    EXPECT_TRUE(runningWorkers().isEmpty());
}

// The thread that reads a worker's output also runs the rest of its work (and in the
// application may draw the windows): a worker whose output keeps its pipe full must not hold
// it until the last byte.
TEST_F(ExtractionWorkerTest, AWorkerThatKeepsItsPipeFullLeavesTheThreadItsTurns)
{
    const QByteArray progressLine = eventLine(
        {{"progress", {{"fileName", std::string(1'000, 'f')}, {"completedPages", 0}, {"totalPages", 1}}}});
    QByteArray output;
    for (int line = 0; line < 40'000; ++line)
        output.append(progressLine);
    const QString outputPath = folder.write(QStringLiteral("output.bin"), output + resultLine());
    // The stand-in gives its pipe a megabyte of room and writes all 40 MB in one call, as
    // a worker writes a long text: whatever is read is written again at once, and the pipe
    // never runs dry while the thread reads.
    LaunchOptions launch = standInOptions();
    launch.executable = standIn(
        QStringLiteral("fills-its-pipe"),
        "exec perl -e 'fcntl(STDOUT, 1031, 1048576); open(my $f, \"<\", $ARGV[0]) or die; local $/; my $d = <$f>;"
        " for (my $o = 0; $o < length $d;) { my $n = syswrite(STDOUT, $d, length($d) - $o, $o); die unless defined $n;"
        " $o += $n; }' '"
            + outputPath.toUtf8() + "'\n");
    qint64 progressEvents = 0;
    launch.onProgress = [&progressEvents](const OCRProgress &) { ++progressEvents; };
    // The turns the thread took while the output was under way.
    int turns = 0;
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] {
        if (progressEvents > 0 && progressEvents < 40'000)
            ++turns;
    });
    turn.start(0);

    EXPECT_EQ(extract(textFile(), launch).text, QStringLiteral("Result text"));
    EXPECT_EQ(progressEvents, 40'000);
    // A megabyte a turn at most.
    EXPECT_GE(turns, 39);
}

TEST_F(ExtractionWorkerTest, WorkerThatNeverAnswersTimesOutAndItsWholeGroupDies)
{
    // The stand-in and a process it leaves in its group note their ids, send one page and
    // then wait for ever. The page handler outlasts the time-out, so the next pass finds
    // it spent, however soon the page came.
    LaunchOptions launch = standInOptions();
    launch.executable = standInLeavingAMember(QStringLiteral("silent"), 1);
    launch.timeout = 300ms;
    bool pageArrived = false;
    launch.onPage = [&pageArrived](IndexedPageText) -> QCoro::Task<void> {
        pageArrived = true;
        auto sleeping = sleepFor(300ms, CancellationToken());
        co_await sleeping;
    };

    EXPECT_EQ(failureOf([&] { extract(textFile(), launch); }), timedOut);

    ASSERT_TRUE(pageArrived);
    EXPECT_TRUE(hasEnded(readPid(leaderFile()))) << "the launcher waits for the worker itself";
    EXPECT_TRUE(endsEventually(readPid(memberFile())));
}

TEST_F(ExtractionWorkerTest, TimeOutOfZeroEndsTheRealWorkerOnTheFirstPass)
{
    LaunchOptions launch = options();
    launch.timeout = 0s;
    EXPECT_EQ(failureOf([&] { extract(textFile(), launch); }), timedOut);
    EXPECT_TRUE(runningWorkers().isEmpty());
}

TEST_F(ExtractionWorkerTest, ProcessesLeftInTheGroupAreKilledAfterASuccessfulResult)
{
    LaunchOptions launch = standInOptions();
    // The process keeps none of the worker's pipes, as the tools a worker runs do.
    launch.executable = standIn(QStringLiteral("leaves-a-process"),
                                "sleep 1000 > /dev/null &\necho $! > '" + memberFile().toUtf8() + "'\nprintf '%s\\n' '"
                                    + resultLine().trimmed() + "'\n");
    EXPECT_EQ(extract(textFile(), launch).text, QStringLiteral("Result text"));
    EXPECT_TRUE(endsEventually(readPid(memberFile())));
}

TEST_F(ExtractionWorkerTest, WorkerKilledBySignalGivesItsStatus)
{
    LaunchOptions launch = standInOptions();
    launch.executable = standIn(QStringLiteral("killed"), "kill -KILL $$\n");
    EXPECT_EQ(failureOf([&] { extract(textFile(), launch); }), exitedUnexpectedly(SIGKILL));

    // The real worker, killed from outside in the middle of deep OCR.
    launch = options(true);
    pid_t killed = -1;
    launch.onProgress = [&killed](const OCRProgress &) {
        const QList<pid_t> children = runningWorkers();
        if (killed < 0 && children.size() == 1) {
            killed = children.first();
            ::kill(killed, SIGKILL);
        }
    };
    EXPECT_EQ(failureOf([&] { extract(copied(QStringLiteral("pdf/image-pages.pdf")), launch); }),
              exitedUnexpectedly(SIGKILL));
    EXPECT_GT(killed, 0);
}

TEST_F(ExtractionWorkerTest, WorkerThatDiesBeforeTakingItsRequestIsAFailureNotASignal)
{
    const QString worker = folder.write(QStringLiteral("dies"), "#!/bin/sh\nexit 3\n");
    QFile::setPermissions(worker, QFile::ReadOwner | QFile::ExeOwner);
    LaunchOptions launch = standInOptions();
    launch.executable = worker;
    const QString outcome = failureOf([&] { extract(textFile(), launch); });
    EXPECT_TRUE(outcome == QStringLiteral("PosixError: Broken pipe") || outcome == exitedUnexpectedly(3))
        << qPrintable(outcome);
}

TEST_F(ExtractionWorkerTest, CancellationMidRunKillsTheGroup)
{
    LaunchOptions launch = standInOptions();
    launch.executable = standInLeavingAMember(QStringLiteral("slow"), 2);
    CancellationSource source;
    launch.onPage = [source](IndexedPageText) -> QCoro::Task<void> {
        source.cancel();
        co_return;
    };

    EXPECT_EQ(failureOf([&] { extract(textFile(), launch, source.token()); }), QStringLiteral("CancellationError"));

    EXPECT_TRUE(hasEnded(readPid(leaderFile())));
    EXPECT_TRUE(endsEventually(readPid(memberFile())));

    // Cancelled before the call, nothing is launched.
    launch.executable = folder.filePath(QStringLiteral("no-such-worker"));
    EXPECT_EQ(failureOf([&] { extract(textFile(), launch, source.token()); }), QStringLiteral("CancellationError"));
}

TEST_F(ExtractionWorkerTest, StoppingTheWorkersGroupStopsTheToolItRuns)
{
    // Cancelled once the worker runs its tool, the launcher stops the worker's group as a
    // time-out does.
    const QString path = endlessWordPerfectFile();
    CancellationSource source;
    pid_t tool = -1;
    bool toolInWorkersGroup = false;
    const ToolSighting sighting(path, [&](pid_t found) {
        tool = found;
        toolInWorkersGroup = ::getpgid(tool) == processState(tool).parent;
        source.cancel();
    });

    EXPECT_EQ(failureOf([&] { extract(path, options(), source.token()); }), QStringLiteral("CancellationError"));

    ASSERT_GT(tool, 0);
    EXPECT_TRUE(toolInWorkersGroup);
    EXPECT_TRUE(noneRemainEventually(path));
}

TEST_F(ExtractionWorkerTest, DeferralMidRunStopsTheWorkerWithOCRWorkDeferred)
{
    LaunchOptions launch = options(true);
    bool started = false;
    launch.onProgress = [&started](const OCRProgress &) { started = true; };
    launch.shouldDefer = [&started] { return started; };

    EXPECT_EQ(failureOf([&] { extract(copied(QStringLiteral("pdf/image-pages.pdf")), launch); }),
              QStringLiteral("OCRWorkDeferred"));
    EXPECT_TRUE(started);
    EXPECT_TRUE(runningWorkers().isEmpty());
}

class WorkerProcessTest : public ExtractionWorkerTest {
protected:
    struct Outcome {
        int status = -1;
        QByteArray output;
    };

    // Runs the worker executable directly on the given standard input.
    static Outcome runWorker(const QByteArray &input,
                             const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        QProcess worker;
        worker.setProcessEnvironment(environment);
        worker.start(workerExecutable, {QString::fromLatin1(ExtractionWorker::workerArgument)});
        EXPECT_TRUE(worker.waitForStarted());
        worker.write(input);
        worker.closeWriteChannel();
        EXPECT_TRUE(worker.waitForFinished(120'000));
        return {worker.exitStatus() == QProcess::NormalExit ? worker.exitCode() : -1, worker.readAllStandardOutput()};
    }

    QByteArray request(const QString &path, bool keep = false) const
    {
        return QByteArray::fromStdString(nlohmann::json(ExtractionWorker::Request {
                                                            .source = QUrl::fromLocalFile(path),
                                                            .deep = false,
                                                            .checkpointRoot = QUrl::fromLocalFile(root),
                                                            .keep = keep,
                                                        })
                                             .dump());
    }
};

TEST_F(WorkerProcessTest, ReadsAtMostTheRequestLimit)
{
    const QByteArray json = request(textFile());
    const QByteArray exact = json + QByteArray(ExtractionWorker::requestLimit - json.size(), ' ');

    const Outcome accepted = runWorker(exact);
    EXPECT_EQ(accepted.status, 0);
    EXPECT_TRUE(accepted.output.startsWith(R"({"result":)")) << accepted.output.constData();
    EXPECT_TRUE(accepted.output.endsWith("}\n"));
    EXPECT_EQ(accepted.output.count('\n'), 1);

    const Outcome refused = runWorker(exact + ' ');
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output,
              QByteArray(R"({"error":"Invalid extraction request"})"
                         "\n"));
}

TEST_F(WorkerProcessTest, AWorkerAskedToStayAnswersRequestAfterRequestUntilItsInputEnds)
{
    const QByteArray waiting = R"({"waiting":true})" "\n";
    const QString note = textFile();
    const Outcome stayed = runWorker(request(note, true) + '\n' + request(folder.filePath(QStringLiteral("gone.txt")), true)
                                     + '\n' + request(note, true) + '\n');
    EXPECT_EQ(stayed.status, 0) << "the end of its input lets it go";
    const QList<QByteArray> lines = stayed.output.split('\n');
    ASSERT_EQ(lines.size(), 7) << stayed.output.constData();
    EXPECT_TRUE(lines[0].startsWith(R"({"result":)"));
    EXPECT_TRUE(lines[2].startsWith(R"({"error":)")) << "a file's failure leaves the worker as sound as it was";
    EXPECT_EQ(lines[4], lines[0]);
    for (const int index : {1, 3, 5})
        EXPECT_EQ(lines[index] + '\n', waiting);

    // Not asked to stay, it answers one request only; nor does it stay after a file it read
    // with a tool of its own.
    const Outcome once = runWorker(request(note) + '\n' + request(note, true) + '\n');
    EXPECT_EQ(once.status, 0);
    EXPECT_EQ(once.output.count('\n'), 1);
    const Outcome afterATool =
        runWorker(request(copied(QStringLiteral("legacy/lease.doc")), true) + '\n' + request(note, true) + '\n');
    EXPECT_EQ(afterATool.status, 0);
    EXPECT_TRUE(afterATool.output.startsWith(R"({"result":)"));
    EXPECT_EQ(afterATool.output.count('\n'), 1) << afterATool.output.constData();
}

TEST_F(WorkerProcessTest, EmptyOrMalformedRequestIsAnErrorEvent)
{
    for (const QByteArray &input : {QByteArray(), QByteArray("{\"source\":\"file:///a.txt\"}"), QByteArray("[1,2")}) {
        SCOPED_TRACE(input.constData());
        const Outcome outcome = runWorker(input);
        EXPECT_EQ(outcome.status, 1);
        const nlohmann::json event = nlohmann::json::parse(outcome.output.toStdString());
        EXPECT_TRUE(event.at("error").get<std::string>().starts_with("Could not read an extraction request"))
            << outcome.output.constData();
    }
}

TEST_F(WorkerProcessTest, ToolThatTimesOutIsStoppedAndTheWorkerReportsIt)
{
    const QString path = endlessWordPerfectFile();
    const Outcome outcome = runWorker(request(path));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.output,
              QByteArray(R"({"error":"/usr/bin/strings timed out"})"
                         "\n"));
    EXPECT_TRUE(noneRemainEventually(path));
}

TEST_F(WorkerProcessTest, WorkerWhoseLauncherIsAlreadyGoneEndsWithoutReadingOrWriting)
{
    QProcess gone;
    gone.start(QStringLiteral("/bin/true"), {});
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 gonePid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ExtractionWorker::launcherPidVariable), QString::number(gonePid));

    // Standard input stays open: a worker that read it would wait for ever.
    QProcess worker;
    worker.setProcessEnvironment(environment);
    worker.start(workerExecutable, {QString::fromLatin1(ExtractionWorker::workerArgument)});
    ASSERT_TRUE(worker.waitForStarted());
    ASSERT_TRUE(worker.waitForFinished(120'000));
    EXPECT_EQ(worker.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(worker.exitCode(), 1);
    EXPECT_EQ(worker.readAllStandardOutput(), QByteArray());
}

TEST_F(WorkerProcessTest, WorkerWhoseLauncherDiesKillsItself)
{
    // The launcher is a shell that starts the worker on a FIFO that this process holds
    // open, so the worker waits for its request for as long as the test needs. This
    // process adopts the orphaned worker, as a subreaper would, so it can read how it
    // ended.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const QString pidFile = folder.filePath(QStringLiteral("worker.pid"));
    const QByteArray fifo = QFile::encodeName(folder.filePath(QStringLiteral("request")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    const QString launcher = folder.write(QStringLiteral("launcher"),
                                          "#!/bin/sh\n\"$1\" --veltora-extraction-worker < \"$3\" &\n"
                                          "echo $! > \"$2\"\nwait\n");
    QFile::setPermissions(launcher, QFile::ReadOwner | QFile::ExeOwner);
    QProcess shell;
    shell.start(launcher, {workerExecutable, pidFile, QFile::decodeName(fifo)});
    ASSERT_TRUE(shell.waitForStarted());
    int requestWriter = -1;
    for (int attempt = 0; attempt < 6'000 && requestWriter < 0; ++attempt) {
        requestWriter = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (requestWriter < 0)
            QThread::msleep(5);
    }
    ASSERT_GE(requestWriter, 0);

    // The worker watches its parent once it holds a pidfd of it.
    pid_t worker = -1;
    const auto watching = [&] {
        worker = readPid(pidFile);
        if (worker <= 0)
            return false;
        const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(worker));
        for (const QString &entry : descriptors.entryList(QDir::System | QDir::NoDotAndDotDot)) {
            char target[PATH_MAX];
            const ssize_t length
                = ::readlink(QFile::encodeName(descriptors.filePath(entry)).constData(), target, sizeof target);
            if (length > 0 && QByteArray(target, length) == "anon_inode:[pidfd]")
                return true;
        }
        return false;
    };
    for (int attempt = 0; attempt < 6'000 && !watching(); ++attempt)
        QThread::msleep(5);
    ASSERT_TRUE(watching());

    shell.kill();
    ASSERT_TRUE(shell.waitForFinished());
    int status = 0;
    pid_t reaped = 0;
    for (int attempt = 0; attempt < 6'000 && reaped == 0; ++attempt) {
        reaped = ::waitpid(worker, &status, WNOHANG);
        if (reaped == 0)
            QThread::msleep(5);
    }
    if (reaped == 0) {
        ::kill(worker, SIGKILL);
        ::waitpid(worker, &status, 0);
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    ::close(requestWriter);

    ASSERT_EQ(reaped, worker);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST_F(WorkerProcessTest, ToolOfAWorkerWhoseLauncherDiesDiesToo)
{
    const QString path = endlessWordPerfectFile();
    const QString requestFile = folder.write(QStringLiteral("request.json"), request(path));
    const QString launcher
        = folder.write(QStringLiteral("launcher"), "#!/bin/sh\n\"$1\" --veltora-extraction-worker < \"$2\" &\nwait\n");
    QFile::setPermissions(launcher, QFile::ReadOwner | QFile::ExeOwner);
    QProcess shell;
    shell.start(launcher, {workerExecutable, requestFile});
    ASSERT_TRUE(shell.waitForStarted());

    const pid_t tool = waitForProcessNaming(path);
    ASSERT_GT(tool, 0);
    const pid_t worker = processState(tool).parent;
    shell.kill();
    ASSERT_TRUE(shell.waitForFinished());

    EXPECT_TRUE(endsEventually(worker));
    EXPECT_TRUE(noneRemainEventually(path));
}


// The worker host forks each file's worker; what a worker does and how it ends must not
// depend on which way it was started.
class ExtractionWorkerHostTest : public ExtractionWorkerTest {
protected:
    static constexpr ExtractionWorker::WorkerStart starts[] = {
        ExtractionWorker::WorkerStart::forkedByHost,
        ExtractionWorker::WorkerStart::spawnPerFile,
    };

    static const char *nameOf(ExtractionWorker::WorkerStart start)
    {
        return start == ExtractionWorker::WorkerStart::forkedByHost ? "forked by the host" : "spawned per file";
    }

    static int threadCount(pid_t pid)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Threads:"))
                return line.mid(8).trimmed().toInt();
        }
        return -1;
    }

    // Waits until pid is gone altogether: ended and reaped, by whoever its parent is.
    static bool isReapedEventually(pid_t pid)
    {
        for (int attempt = 0; attempt < 1'200 && processState(pid).state != 'X'; ++attempt)
            QThread::msleep(50);
        return processState(pid).state == 'X';
    }
};

TEST_F(ExtractionWorkerHostTest, OneSingleThreadedHostForksEveryWorkerAndOutlivesThem)
{
    struct Sighting {
        pid_t worker = -1;
        pid_t host = -1;
        bool hostIsOurs = false;
        int hostThreads = -1;
        bool workerLeadsItsGroup = false;
    };
    QList<Sighting> sightings;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Seen while its tool reads a file without end, then cancelled.
        const QString path = endlessWordPerfectFile();
        CancellationSource source;
        const ToolSighting sighting(path, [&](pid_t tool) {
            const pid_t worker = processState(tool).parent;
            const pid_t host = processState(worker).parent;
            sightings.append({worker, host, isWorkerHost(host) && processState(host).parent == ::getpid(),
                              threadCount(host), ::getpgid(worker) == worker});
            source.cancel();
        });

        EXPECT_EQ(failureOf([&] { extract(path, options(), source.token()); }), QStringLiteral("CancellationError"));

        ASSERT_EQ(sightings.size(), round + 1);
        const Sighting &seen = sightings.last();
        EXPECT_TRUE(seen.hostIsOurs);
        EXPECT_EQ(seen.hostThreads, 1) << "a fork of a host with threads would copy only one of them";
        EXPECT_TRUE(seen.workerLeadsItsGroup);
        EXPECT_TRUE(noneRemainEventually(path));
        QFile::remove(path);
    }
    EXPECT_EQ(sightings.first().host, sightings.last().host) << "the host serves every file";
    EXPECT_NE(sightings.first().worker, sightings.last().worker) << "every file has a worker of its own";
    EXPECT_EQ(runningHosts(), QList<pid_t> {sightings.last().host});
    EXPECT_TRUE(runningWorkers().isEmpty());
}

TEST_F(ExtractionWorkerHostTest, BothStartsGiveTheSameDocuments)
{
    const QString fixtures[] = {
        QStringLiteral("pdf/text-pages.pdf"),  QStringLiteral("text/utf8.txt"),
        QStringLiteral("docx/report.docx"),    QStringLiteral("html/report.html"),
        QStringLiteral("legacy/lease.odt"),    QStringLiteral("images/notice.png"),
        QStringLiteral("pdf/scanned-page.pdf"),
    };
    for (const QString &name : fixtures) {
        SCOPED_TRACE(qPrintable(name));
        QList<ExtractedDocument> documents;
        QList<QList<IndexedPageText>> pageLists;
        for (const auto start : starts) {
            // A folder of checkpoints each, so the second run recognises its pages afresh.
            LaunchOptions launch = options(true);
            launch.workerStart = start;
            launch.checkpointRoot = folder.filePath(QString::fromLatin1(nameOf(start)));
            QList<IndexedPageText> pages;
            launch.onPage = [&pages](IndexedPageText page) -> QCoro::Task<void> {
                pages.append(std::move(page));
                co_return;
            };
            ExtractedDocument document = extract(copied(name, QString::fromLatin1(nameOf(start)) + u'-'
                                                                  + QFileInfo(name).fileName()),
                                                 launch);
            // The checkpoint names its own folder and copy.
            document.ocrCheckpoint.reset();
            documents.append(std::move(document));
            pageLists.append(pages);
        }
        EXPECT_FALSE(documents.first().text.isEmpty());
        EXPECT_EQ(documents.first(), documents.last());
        EXPECT_EQ(pageLists.first(), pageLists.last());
    }
}

TEST_F(ExtractionWorkerHostTest, AWorkerKilledBySignalGivesTheSameStatusEitherWay)
{
    for (const int number : {SIGKILL, SIGTERM, SIGSEGV}) {
        QStringList outcomes;
        for (const auto start : starts) {
            SCOPED_TRACE(QStringLiteral("signal %1, %2").arg(number).arg(QString::fromLatin1(nameOf(start))).toStdString());
            // The real worker, killed while its tool reads a file without end.
            const QString path = endlessWordPerfectFile();
            LaunchOptions launch = options();
            launch.workerStart = start;
            pid_t killed = -1;
            QTimer look;
            QObject::connect(&look, &QTimer::timeout, [&] {
                const QList<pid_t> workers = runningWorkers();
                if (killed > 0 || workers.size() != 1 || processesNaming(path).isEmpty())
                    return;
                killed = workers.first();
                ::kill(killed, number);
            });
            look.start(5);

            outcomes.append(failureOf([&] { extract(path, launch); }));

            ASSERT_GT(killed, 0);
            EXPECT_TRUE(noneRemainEventually(path)) << "the worker's group goes with it";
            QFile::remove(path);
        }
        SCOPED_TRACE(number);
        EXPECT_EQ(outcomes.first(), outcomes.last());
        // The sanitizers catch SIGSEGV themselves and exit with a status of their own.
        if (number != SIGSEGV || outcomes.first() != exitedUnexpectedly(1)) {
            EXPECT_EQ(outcomes.first(), exitedUnexpectedly(number));
        }
    }
}

TEST_F(ExtractionWorkerHostTest, AForkedWorkerThatTimesOutIsKilledWithItsWholeGroup)
{
    const QString path = endlessWordPerfectFile();
    LaunchOptions launch = options();
    // Well short of the worker's own limit for the tool, so the launcher's time-out comes
    // first, and long enough for the worker to start the tool on a loaded machine.
    launch.timeout = 10s;
    pid_t worker = -1;
    pid_t tool = -1;
    bool forkedByHost = false;
    bool toolInWorkersGroup = false;
    const ToolSighting sighting(path, [&](pid_t found) {
        tool = found;
        worker = processState(tool).parent;
        forkedByHost = isWorkerHost(processState(worker).parent);
        toolInWorkersGroup = ::getpgid(tool) == worker;
    });

    EXPECT_EQ(failureOf([&] { extract(path, launch); }), timedOut);

    ASSERT_GT(tool, 0) << "the tool ran before the time-out";
    EXPECT_TRUE(forkedByHost);
    EXPECT_TRUE(toolInWorkersGroup);
    EXPECT_TRUE(noneRemainEventually(path));
    EXPECT_TRUE(isReapedEventually(worker)) << "the host reaps the worker once the launcher lets it go";
    EXPECT_TRUE(runningWorkers().isEmpty());
}

TEST_F(ExtractionWorkerHostTest, AWorkerWhoseHostIsKilledOrStoppedStillGivesItsDocument)
{
    ExtractedDocument reference = extract(copied(QStringLiteral("pdf/image-pages.pdf"), QStringLiteral("reference.pdf")),
                                          options(true));
    reference.ocrCheckpoint.reset();
    for (const int number : {SIGKILL, SIGSTOP}) {
        SCOPED_TRACE(number);
        // The host, while its worker is in the middle of deep OCR: killed, its worker goes
        // with it and the file is tried in a new host; stopped, it cannot report the
        // worker's exit.
        LaunchOptions launch = options(true);
        launch.checkpointRoot = folder.filePath(QStringLiteral("OCRCheckpoints-%1").arg(number));
        launch.timeout = 5min;
        pid_t host = -1;
        launch.onProgress = [&](const OCRProgress &) {
            const QList<pid_t> workers = runningWorkers();
            if (host > 0 || workers.size() != 1)
                return;
            // A worker gone meanwhile reads as the child of 0: a signal to this process's group.
            const pid_t parent = processState(workers.first()).parent;
            if (parent <= 0)
                return;
            host = parent;
            ::kill(host, number);
        };
        ExtractedDocument document =
            extract(copied(QStringLiteral("pdf/image-pages.pdf"), QStringLiteral("host-%1.pdf").arg(number)), launch);
        document.ocrCheckpoint.reset();
        ASSERT_GT(host, 0);
        EXPECT_EQ(document, reference);

        // A stopped host is replaced once it leaves a request unanswered.
        EXPECT_EQ(extract(textFile(), options()).text, QStringLiteral("A short note about the lease."));
        EXPECT_TRUE(isReapedEventually(host));
        EXPECT_FALSE(runningHosts().contains(host));
        EXPECT_TRUE(runningWorkers().isEmpty());
    }
}

TEST_F(ExtractionWorkerHostTest, AWorkerEndedUnreportedByItsHeldHostLeavesItsSiblingsRunning)
{
    // Two workers of one host of this test's own, each recognising a scanned page and then
    // waiting to save its text under the lock of its own checkpoints, which the test holds.
    // The host is held (stopped here, as memory pressure can hold one) and the second
    // worker killed, so the host owes a report of its exit. Once that file is tried in a
    // new host and six seconds have passed, the held host goes on and the locks are let go.
    ExtractionWorker::terminateAllWorkers();
    LaunchOptions longOptions = options();
    longOptions.checkpointRoot = folder.filePath(QStringLiteral("LongCheckpoints"));
    LaunchOptions killedOptions = options();
    killedOptions.checkpointRoot = folder.filePath(QStringLiteral("KilledCheckpoints"));
    std::optional<OCRCheckpointLock> longLock(std::in_place, longOptions.checkpointRoot);
    std::optional<OCRCheckpointLock> killedLock(std::in_place, killedOptions.checkpointRoot);
    const auto lockFileOf = [](const LaunchOptions &launch) {
        return QFileInfo(launch.checkpointRoot + u'/' + QLatin1String(OCRCheckpointLock::lockFileName)).canonicalFilePath();
    };
    const QString longLockFile = lockFileOf(longOptions);
    const QString killedLockFile = lockFileOf(killedOptions);
    // Each worker seen waiting for a file's lock, with its host: one per run of that file.
    QList<std::pair<pid_t, pid_t>> longRuns;
    QList<std::pair<pid_t, pid_t>> killedRuns;
    const auto note = [](QList<std::pair<pid_t, pid_t>> &runs, pid_t worker, pid_t host) {
        if (host > 0 && std::none_of(runs.cbegin(), runs.cend(), [&](const auto &run) { return run.first == worker; }))
            runs.append({worker, host});
    };
    pid_t host = -1;
    QElapsedTimer heldFor;
    // Whether the held host and the long file's first worker were still there when let go.
    bool hostStillHeld = false;
    bool longWorkerStillRunning = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (const pid_t worker : runningWorkers()) {
            if (holdsOpen(worker, longLockFile))
                note(longRuns, worker, processState(worker).parent);
            if (holdsOpen(worker, killedLockFile))
                note(killedRuns, worker, processState(worker).parent);
        }
        if (host < 0 && longRuns.size() == 1 && killedRuns.size() == 1) {
            host = killedRuns.first().second;
            ::kill(host, SIGSTOP);
            heldFor.start();
            ::kill(killedRuns.first().first, SIGKILL);
        }
        if (host > 0 && longLock && killedRuns.size() > 1 && heldFor.elapsed() >= 6'000) {
            hostStillHeld = processState(host).state == 'T';
            longWorkerStillRunning = !hasEnded(longRuns.first().first);
            ::kill(host, SIGCONT);
            longLock.reset();
            killedLock.reset();
        }
    });
    look.start(5);

    auto longRun = ExtractionWorker::extract(copied(QStringLiteral("pdf/scanned-page.pdf"), QStringLiteral("long.pdf")),
                                             longOptions, CancellationToken());
    const ExtractedDocument tried =
        extract(copied(QStringLiteral("pdf/scanned-page.pdf"), QStringLiteral("killed.pdf")), killedOptions);
    const ExtractedDocument kept = awaitInEventLoop(std::move(longRun));
    look.stop();

    ASSERT_GT(host, 0);
    EXPECT_TRUE(hostStillHeld) << "the held host was killed";
    EXPECT_TRUE(longWorkerStillRunning) << "the long file's worker died with its held host";
    EXPECT_FALSE(kept.text.isEmpty());
    EXPECT_EQ(tried.text, kept.text);
    ASSERT_EQ(longRuns.size(), 1) << "the long file's worker died with its held host and was started again";
    EXPECT_EQ(longRuns.first().second, host);
    ASSERT_EQ(killedRuns.size(), 2) << "the file whose exit went unreported was tried once more";
    EXPECT_NE(killedRuns.last().second, host);
    EXPECT_TRUE(isReapedEventually(host)) << "the held host, retired, ends once its workers have, and is reaped";
    EXPECT_TRUE(runningWorkers().isEmpty());
}

TEST_F(ExtractionWorkerHostTest, AFileWhoseHostIsLostTwiceIsInterruptedNotFailed)
{
    // Each host that forks the file's worker is killed while the worker's tool reads.
    const QString path = endlessWordPerfectFile();
    QList<pid_t> hosts;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (const pid_t tool : processesNaming(path)) {
            const pid_t host = processState(processState(tool).parent).parent;
            if (isWorkerHost(host) && !hosts.contains(host)) {
                hosts.append(host);
                ::kill(host, SIGKILL);
            }
        }
    });
    look.start(5);

    EXPECT_EQ(failureOf([&] { extract(path, options()); }), QStringLiteral("ExtractionInterrupted"));
    look.stop();

    ASSERT_EQ(hosts.size(), 2) << "the file was tried once more, in a new host";
    for (const pid_t host : std::as_const(hosts))
        EXPECT_TRUE(isReapedEventually(host));
    EXPECT_TRUE(noneRemainEventually(path)) << "each worker watches its host";
    EXPECT_TRUE(runningWorkers().isEmpty());

    EXPECT_EQ(extract(textFile(), options()).text, QStringLiteral("A short note about the lease."));
    const QList<pid_t> running = runningHosts();
    ASSERT_EQ(running.size(), 1);
    EXPECT_FALSE(hosts.contains(running.first()));
}

TEST_F(ExtractionWorkerHostTest, AWorkerThatCrashesHasTheNextFileForkedByANewHost)
{
    // The host that forks the worker of an endless file, which act is handed once the
    // worker's tool runs.
    const auto hostOfAWorker = [this](const std::function<void(pid_t worker, CancellationSource &)> &act,
                                      const QString &outcome) {
        const QString path = endlessWordPerfectFile();
        CancellationSource source;
        pid_t host = -1;
        const ToolSighting sighting(path, [&](pid_t tool) {
            const pid_t worker = processState(tool).parent;
            // A tool gone meanwhile reads as the child of 0: a signal to this process's group.
            if (worker <= 0) {
                source.cancel();
                return;
            }
            host = processState(worker).parent;
            act(worker, source);
        });
        EXPECT_EQ(failureOf([&] { extract(path, options(), source.token()); }), outcome);
        EXPECT_TRUE(noneRemainEventually(path));
        QFile::remove(path);
        return host;
    };
    const auto cancel = [](pid_t, CancellationSource &source) { source.cancel(); };

    const struct {
        int number;
        bool crash;
    } cases[] = {{SIGABRT, true}, {SIGILL, true}, {SIGKILL, false}, {SIGTERM, false}};
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.number);
        const pid_t killed = hostOfAWorker([&](pid_t worker, CancellationSource &) { ::kill(worker, testCase.number); },
                                           exitedUnexpectedly(testCase.number));
        ASSERT_GT(killed, 0);
        if (testCase.crash) {
            EXPECT_TRUE(isReapedEventually(killed)) << "a retired host is reaped once it ends, with no request after it";
        }
        const pid_t next = hostOfAWorker(cancel, QStringLiteral("CancellationError"));
        EXPECT_EQ(next != killed, testCase.crash);
        if (testCase.crash) {
            EXPECT_TRUE(endsEventually(killed)) << "a host retired with no worker left ends";
        }
    }
}

TEST_F(ExtractionWorkerHostTest, AHostForksABoundedNumberOfWorkers)
{
    // A host of this test's own, whatever earlier tests had the last one fork.
    ExtractionWorker::terminateAllWorkers();
    const QString path = textFile();
    ASSERT_EQ(extract(path, options()).text, QStringLiteral("A short note about the lease."));
    const QList<pid_t> first = runningHosts();
    ASSERT_EQ(first.size(), 1);
    for (int fork = 2; fork <= WorkerHost::forksPerHost; ++fork)
        ASSERT_EQ(extract(path, options()).text, QStringLiteral("A short note about the lease.")) << fork;
    EXPECT_EQ(runningHosts(), first);

    ASSERT_EQ(extract(path, options()).text, QStringLiteral("A short note about the lease."));
    EXPECT_TRUE(endsEventually(first.first()));
    const QList<pid_t> next = runningHosts();
    ASSERT_EQ(next.size(), 1);
    EXPECT_NE(next, first);
}

TEST_F(ExtractionWorkerHostTest, TerminatingAllWorkersLeavesNoProcessBehind)
{
    const QString path = endlessWordPerfectFile();
    pid_t host = -1;
    pid_t worker = -1;
    bool hostSeen = false;
    const ToolSighting sighting(path, [&](pid_t tool) {
        worker = processState(tool).parent;
        host = processState(worker).parent;
        hostSeen = isWorkerHost(host);
        ExtractionWorker::terminateAllWorkers();
    });

    // The application let its hosts go: the file is not tried again.
    EXPECT_EQ(failureOf([&] { extract(path, options()); }), QStringLiteral("ExtractionInterrupted"));

    ASSERT_GT(host, 0);
    EXPECT_TRUE(hostSeen);
    EXPECT_TRUE(noneRemainEventually(path));
    EXPECT_TRUE(endsEventually(worker));
    EXPECT_TRUE(isReapedEventually(host)) << "no zombie of the host is left behind";
    EXPECT_TRUE(runningHosts().isEmpty());
    EXPECT_TRUE(runningWorkers().isEmpty());

    EXPECT_EQ(extract(textFile(), options()).text, QStringLiteral("A short note about the lease."));
}

namespace {

QCoro::Task<ExtractedDocument> extractNotingTheEnd(QString path, LaunchOptions launchOptions, bool *ended)
{
    auto extraction = ExtractionWorker::extract(std::move(path), std::move(launchOptions), CancellationToken());
    ExtractedDocument document = co_await extraction;
    *ended = true;
    co_return document;
}

}

TEST_F(ExtractionWorkerHostTest, AStartWaitingForTheHostLeavesTheExtractingThreadFree)
{
    // The thread that extracts also reads every other worker's output: a host slow to
    // answer must not hold it.
    ASSERT_EQ(extract(textFile(), options()).text, QStringLiteral("A short note about the lease."));
    // On a busy machine the first host may have been slow to answer and retired for a new
    // one; with no worker left, it ends soon.
    QList<pid_t> hosts;
    for (int attempt = 0; attempt < 1'200 && (hosts = runningHosts()).size() != 1; ++attempt)
        QThread::msleep(50);
    ASSERT_EQ(hosts.size(), 1);
    const pid_t host = hosts.first();
    ASSERT_GT(host, 0);
    ASSERT_EQ(::kill(host, SIGSTOP), 0);
    for (int attempt = 0; attempt < 1'200 && processState(host).state != 'T'; ++attempt)
        QThread::msleep(50);
    ASSERT_EQ(processState(host).state, 'T');

    bool ended = false;
    std::optional<bool> endedWhenTheThreadWasFree;
    char hostStateThen = 0;
    QTimer::singleShot(0, [&] {
        endedWhenTheThreadWasFree = ended;
        hostStateThen = processState(host).state;
        ::kill(host, SIGCONT);
    });
    const ExtractedDocument document =
        awaitInEventLoop(extractNotingTheEnd(textFile(QStringLiteral("second.txt")), options(), &ended));
    ::kill(host, SIGCONT);

    EXPECT_EQ(document.text, QStringLiteral("A short note about the lease."));
    ASSERT_TRUE(endedWhenTheThreadWasFree.has_value());
    EXPECT_FALSE(*endedWhenTheThreadWasFree) << "the thread ran nothing else until the host answered";
    EXPECT_EQ(hostStateThen, 'T');
    EXPECT_EQ(runningHosts(), QList<pid_t> {host}) << "the stopped host answered once it went on";
}

TEST_F(ExtractionWorkerHostTest, AnExecutableThatCannotHostFallsBackToASpawnPerFile)
{
    // A worker that is no host: it ignores the host's argument, reads its standard input
    // and answers, so only a worker spawned for the file gives the result.
    const QString worker = standIn(QStringLiteral("no-host"), "printf '%s\\n' '" + resultLine().trimmed() + "'\n");
    LaunchOptions launch = options();
    launch.executable = worker;
    EXPECT_EQ(extract(textFile(), launch).text, QStringLiteral("Result text"));
    EXPECT_TRUE(runningHosts().isEmpty());
}

TEST_F(WorkerProcessTest, HostStartedWithoutItsLauncherOrSocketEndsAtOnce)
{
    QProcess gone;
    gone.start(QStringLiteral("/bin/true"), {});
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 gonePid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());

    const struct {
        const char *name;
        qint64 launcher;
    } cases[] = {
        {"launcher gone", gonePid},
        // Started by this process, but with no socket to be asked on.
        {"no socket", ::getpid()},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(ExtractionWorker::launcherPidVariable),
                           QString::number(testCase.launcher));
        QProcess host;
        host.setProcessEnvironment(environment);
        host.start(workerExecutable, {QString::fromLatin1(ExtractionWorker::hostArgument)});
        ASSERT_TRUE(host.waitForStarted());
        ASSERT_TRUE(host.waitForFinished(120'000));
        EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(host.exitCode(), 1);
    }
}


// Files read by kept workers: one worker reads file after file while it stays as it
// started, reads each as a new worker would, and a failure is still the fault only of the
// file being read.
class KeptWorkerTest : public ExtractionWorkerHostTest {
protected:
    void SetUp() override
    {
        KeptWorkers::letGoAll();
        ASSERT_TRUE(workersEndEventually());
    }
    void TearDown() override
    {
        KeptWorkers::letGoAll();
        EXPECT_TRUE(workersEndEventually());
    }

    LaunchOptions keptOptions() const
    {
        LaunchOptions launch = options();
        launch.workerStart = ExtractionWorker::WorkerStart::keptBetweenFiles;
        return launch;
    }

    static bool workersEndEventually()
    {
        for (int attempt = 0; attempt < 1'200 && !runningWorkers().isEmpty(); ++attempt)
            QThread::msleep(50);
        return runningWorkers().isEmpty();
    }

    // The document's text, or how its extraction failed.
    static QString outcomeOf(const QString &path, const LaunchOptions &launch)
    {
        QString text;
        const QString failure = failureOf([&] { text = extract(path, launch).text; });
        return failure == QStringLiteral("no failure") ? QStringLiteral("text: ") + text : failure;
    }
};

TEST_F(KeptWorkerTest, OneWorkerReadsFileAfterFileAsNewWorkersWould)
{
    const QString fixtures[] = {
        QStringLiteral("text/utf8.txt"),      QStringLiteral("html/report.html"), QStringLiteral("docx/report.docx"),
        QStringLiteral("pdf/text-pages.pdf"), QStringLiteral("legacy/lease.odt"), QStringLiteral("pdf/not-a-pdf.pdf"),
    };
    pid_t reader = -1;
    for (const QString &name : fixtures) {
        SCOPED_TRACE(qPrintable(name));
        const QString fileName = QFileInfo(name).fileName();
        EXPECT_EQ(outcomeOf(copied(name, QStringLiteral("kept-") + fileName), keptOptions()),
                  outcomeOf(copied(name, QStringLiteral("forked-") + fileName), options()));
        const QList<pid_t> waiting = runningWorkers();
        ASSERT_EQ(waiting.size(), 1) << "the worker waits for the next file";
        if (reader < 0)
            reader = waiting.first();
        EXPECT_EQ(waiting.first(), reader) << "the same worker reads every file";
    }

    // A file read with a tool (antiword, for a Word 97 document): whatever the tool left
    // could outlive the file, so the worker ends once it has answered.
    EXPECT_EQ(outcomeOf(copied(QStringLiteral("legacy/lease.doc")), keptOptions()),
              outcomeOf(copied(QStringLiteral("legacy/lease.doc"), QStringLiteral("forked.doc")), options()));
    EXPECT_TRUE(isReapedEventually(reader));
    EXPECT_EQ(KeptWorkers::count(), 0);
}

TEST_F(KeptWorkerTest, AKeptWorkersCrashIsTheFilesOnlyWhenANewWorkerCrashesOnItToo)
{
    // WordPerfect documents of holes: too large for the converter, so they go to the
    // strings tool, which reads the brief's 128 MB of zeros for a moment (well inside its
    // time limit on a loaded machine), the other without end.
    const QString brief = folder.write(QStringLiteral("brief.wpd"), QByteArray());
    ASSERT_TRUE(QFile(brief).resize(qint64(128) << 20));
    const QString unharmed = outcomeOf(brief, options());

    const struct {
        QString path;
        qsizetype crashes;
        QString outcome;
    } cases[] = {
        {brief, 1, unharmed},
        {endlessWordPerfectFile(), 2, exitedUnexpectedly(SIGABRT)},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.crashes);
        ASSERT_EQ(outcomeOf(textFile(), keptOptions()), QStringLiteral("text: A short note about the lease."));
        const QList<pid_t> waiting = runningWorkers();
        ASSERT_EQ(waiting.size(), 1);

        // Each worker seen reading the file with its tool crashes, up to the number of crashes.
        QList<pid_t> crashed;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            for (const pid_t tool : processesNaming(testCase.path)) {
                // A tool whose worker has gone belongs to whoever adopted it meanwhile.
                const pid_t worker = processState(tool).parent;
                if (worker <= 0 || !isWorkerHost(processState(worker).parent))
                    continue;
                if (!crashed.contains(worker) && crashed.size() < testCase.crashes) {
                    crashed.append(worker);
                    ::kill(worker, SIGABRT);
                }
            }
        });
        look.start(5);

        EXPECT_EQ(outcomeOf(testCase.path, keptOptions()), testCase.outcome);
        look.stop();
        ASSERT_EQ(crashed.size(), testCase.crashes);
        EXPECT_EQ(crashed.first(), waiting.first()) << "the kept worker took the file first";
        EXPECT_TRUE(noneRemainEventually(testCase.path));
        KeptWorkers::letGoAll();
    }
}

TEST_F(KeptWorkerTest, AWaitingWorkerIsLetGoOnceItHasWaitedHalfItsLimit)
{
    ASSERT_EQ(outcomeOf(textFile(), keptOptions()), QStringLiteral("text: A short note about the lease."));
    const QList<pid_t> waiting = runningWorkers();
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_TRUE(isReapedEventually(waiting.first()));
    EXPECT_EQ(KeptWorkers::count(), 0);
}

TEST_F(KeptWorkerTest, TerminatingAllWorkersEndsTheWaitingOnesToo)
{
    ASSERT_EQ(outcomeOf(textFile(), keptOptions()), QStringLiteral("text: A short note about the lease."));
    const QList<pid_t> waiting = runningWorkers();
    ASSERT_EQ(waiting.size(), 1);
    ExtractionWorker::terminateAllWorkers();
    EXPECT_TRUE(endsEventually(waiting.first()));
    // The next file finds the waiting worker gone and has a new one read it.
    EXPECT_EQ(outcomeOf(textFile(QStringLiteral("next.txt")), keptOptions()),
              QStringLiteral("text: A short note about the lease."));
}

}
