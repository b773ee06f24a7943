#include "Indexing/ExtractionAttemptJournal.h"

#include "Common/TemporaryFolder.h"
#include "DiscoveredFileOnDisk.h"
#include "Extractors/ExtractionWorker.h"
#include "Extractors/PDFDocumentExtractor.h"
#include "Model/DiscoveredFile.h"
#include "Model/ExtractedDocument.h"
#include "Model/ExtractionError.h"
#include "Model/PosixError.h"
#include "Model/JsonCoding.h"
#include "Model/OCRProgress.h"
#include "Support/AwaitInEventLoop.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <set>
#include <thread>
#include <vector>

namespace {

const QString refusal = QStringLiteral(
    "A previous extraction was interrupted or is still running. Use Retry in Failed Files to try this file again.");
const QString plainText = QStringLiteral("plaintext-v2");

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The sentence of the ExtractionError that work fails with, or "accepted".
QString outcomeOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const ExtractionError &error) {
        return error.message();
    }
    return QStringLiteral("accepted");
}

class ExtractionAttemptJournalTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    const QString database = folder.filePath(QStringLiteral("veltora.sqlite3"));
    const QString journalFile = folder.filePath(QStringLiteral("veltora.sqlite3.extraction-attempts.json"));

    DiscoveredFile document(const QString &name) const
    {
        return discovered(folder.write(QStringLiteral("Documents/") + name, "Minutes of the meeting.\n"));
    }

    // The journal file's members by path; empty when there is no file.
    nlohmann::json onDisk() const
    {
        if (!QFile::exists(journalFile))
            return nlohmann::json::object();
        return nlohmann::json::parse(contents(journalFile).toStdString());
    }

    static std::string key(const DiscoveredFile &file) { return file.url.toLocalFile().toStdString(); }

    // The paths of the file's members.
    std::set<std::string> members() const
    {
        std::set<std::string> paths;
        const nlohmann::json members = onDisk();
        for (const auto &[path, member] : members.items())
            paths.insert(path);
        return paths;
    }

    // Waits, as long as a loaded machine may need, for the file to hold exactly paths.
    bool holdsEventually(const std::set<std::string> &paths) const
    {
        for (int attempt = 0; attempt < 1'200 && members() != paths; ++attempt)
            QThread::msleep(50);
        return members() == paths;
    }
};

TEST_F(ExtractionAttemptJournalTest, EachOpenAttemptIsOneMemberOfTheFileBesideTheDatabase)
{
    DiscoveredFile report = document(QStringLiteral("report ü.txt"));
    DiscoveredFile archive = document(QStringLiteral("archive.zip"));
    // Sizes past 2^53 stay exact.
    archive.size = 9007199254740993;

    ExtractionAttemptJournal journal(database);
    EXPECT_EQ(journal.url(), journalFile);
    EXPECT_FALSE(QFile::exists(journalFile));
    journal.begin(report, plainText);
    journal.begin(archive, QStringLiteral("zip-v1"));

    const nlohmann::json members = onDisk();
    ASSERT_EQ(members.size(), 2u);
    const nlohmann::json &reportMember = members.at(key(report));
    EXPECT_EQ(reportMember.at("size").get<qint64>(), report.size);
    EXPECT_NEAR(reportMember.at("modifiedAt").get<double>(), report.modifiedAt - JsonCoding::referenceDateOffset, 1e-6);
    EXPECT_EQ(reportMember.at("parserVersion"), "plaintext-v2");
    EXPECT_EQ(members.at(key(archive)).at("size").get<qint64>(), 9007199254740993);
    EXPECT_EQ(members.at(key(archive)).at("parserVersion"), "zip-v1");
    // Written atomically: nothing else is left in the folder.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList {QStringLiteral("veltora.sqlite3.extraction-attempts.json")});
}

// A kill, an out-of-memory end or a power cut says nothing about the file being read at
// that moment: the revision gets one more attempt. A second run that ends in the middle
// of it makes it the file that takes the application down, which is refused.
TEST_F(ExtractionAttemptJournalTest, SecondBeginOfTheSameRevisionIsRefusedWithinARunAndAfterASecondInterruptedRun)
{
    const DiscoveredFile report = document(QStringLiteral("report.txt"));
    {
        ExtractionAttemptJournal journal(database);
        journal.begin(report, plainText);
        const QByteArray written = contents(journalFile);
        EXPECT_EQ(outcomeOf([&] { journal.begin(report, plainText); }), refusal);
        EXPECT_EQ(contents(journalFile), written);
        EXPECT_EQ(onDisk().at(key(report)).at("attempts"), 1);
    }
    {
        ExtractionAttemptJournal interruptedOnce(database);
        EXPECT_EQ(outcomeOf([&] { interruptedOnce.begin(report, plainText); }), QStringLiteral("accepted"));
        EXPECT_EQ(onDisk().at(key(report)).at("attempts"), 2);
        EXPECT_EQ(outcomeOf([&] { interruptedOnce.begin(report, plainText); }), refusal);
    }
    const QByteArray written = contents(journalFile);
    ExtractionAttemptJournal interruptedTwice(database);
    EXPECT_EQ(outcomeOf([&] { interruptedTwice.begin(report, plainText); }), refusal);
    EXPECT_EQ(contents(journalFile), written);
}

TEST_F(ExtractionAttemptJournalTest, TheOneMoreAttemptThatEndsClosesTheRecordLikeAnyOther)
{
    const DiscoveredFile report = document(QStringLiteral("report.txt"));
    ExtractionAttemptJournal(database).begin(report, plainText);
    {
        ExtractionAttemptJournal restarted(database);
        restarted.begin(report, plainText);
        restarted.complete(report, plainText);
        EXPECT_FALSE(QFile::exists(journalFile));
    }
    // Extracted again much later, the revision starts counting afresh.
    ExtractionAttemptJournal(database).begin(report, plainText);
    ExtractionAttemptJournal restarted(database);
    EXPECT_EQ(outcomeOf([&] { restarted.begin(report, plainText); }), QStringLiteral("accepted"));
}

TEST_F(ExtractionAttemptJournalTest, ARecordWithoutAnAttemptCountIsOneInterruptedAttempt)
{
    const DiscoveredFile report = document(QStringLiteral("report.txt"));
    nlohmann::json written = nlohmann::json::object();
    written[key(report)] = {{"size", report.size},
                            {"modifiedAt", report.modifiedAt - JsonCoding::referenceDateOffset},
                            {"parserVersion", "plaintext-v2"}};
    folder.write(QStringLiteral("veltora.sqlite3.extraction-attempts.json"), QByteArray::fromStdString(written.dump()));
    {
        ExtractionAttemptJournal restarted(database);
        EXPECT_EQ(outcomeOf([&] { restarted.begin(report, plainText); }), QStringLiteral("accepted"));
    }
    ExtractionAttemptJournal interruptedTwice(database);
    EXPECT_EQ(outcomeOf([&] { interruptedTwice.begin(report, plainText); }), refusal);
}

TEST_F(ExtractionAttemptJournalTest, RecordsOfFilesThatNoLongerExistAreDroppedAtStart)
{
    const DiscoveredFile report = document(QStringLiteral("report.txt"));
    const DiscoveredFile minutes = document(QStringLiteral("minutes.txt"));
    const DiscoveredFile agenda = document(QStringLiteral("old/agenda.txt"));
    {
        ExtractionAttemptJournal journal(database);
        journal.begin(report, plainText);
        journal.begin(minutes, plainText);
        journal.begin(agenda, plainText);
    }
    ASSERT_TRUE(QFile::remove(minutes.url.toLocalFile()));
    ASSERT_TRUE(QDir(folder.filePath(QStringLiteral("Documents/old"))).removeRecursively());

    {
        ExtractionAttemptJournal restarted(database);
        const nlohmann::json members = onDisk();
        EXPECT_EQ(members.size(), 1u);
        EXPECT_TRUE(members.contains(key(report)));
        // A file made again under the same name is a new file.
        const DiscoveredFile remade = document(QStringLiteral("minutes.txt"));
        restarted.begin(remade, plainText);
        restarted.complete(remade, plainText);
        EXPECT_EQ(onDisk().size(), 1u);
    }
    ASSERT_TRUE(QFile::remove(report.url.toLocalFile()));
    ExtractionAttemptJournal emptied(database);
    EXPECT_FALSE(QFile::exists(journalFile));
}

TEST_F(ExtractionAttemptJournalTest, ChangedSizeDateOrParserStartsAFreshAttemptAndLiftsTheQuarantine)
{
    struct Case {
        const char *name;
        qint64 sizeChange;
        double dateChange;
        QString parserVersion;
        bool accepted;
    };
    const Case cases[] = {
        {"size", 1, 0, plainText, true},
        {"later by 2 ms", 0, 0.002, plainText, true},
        {"earlier by 2 ms", 0, -0.002, plainText, true},
        {"parser", 0, 0, QStringLiteral("plaintext-v3"), true},
        {"later by 0.5 ms", 0, 0.0005, plainText, false},
        {"earlier by 0.5 ms", 0, -0.0005, plainText, false},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        QFile::remove(journalFile);
        const DiscoveredFile report = document(QStringLiteral("report.txt"));
        ExtractionAttemptJournal(database).begin(report, plainText);
        ExtractionAttemptJournal(database).begin(report, plainText);

        // After a second interrupted run the recorded revision is refused.
        ExtractionAttemptJournal journal(database);
        DiscoveredFile changed = report;
        changed.size += testCase.sizeChange;
        changed.modifiedAt += testCase.dateChange;
        const QString outcome = outcomeOf([&] { journal.begin(changed, testCase.parserVersion); });
        if (!testCase.accepted) {
            EXPECT_EQ(outcome, refusal);
            continue;
        }
        EXPECT_EQ(outcome, QStringLiteral("accepted"));
        const nlohmann::json member = onDisk().at(key(report));
        EXPECT_EQ(member.at("size").get<qint64>(), changed.size);
        EXPECT_NEAR(member.at("modifiedAt").get<double>(), changed.modifiedAt - JsonCoding::referenceDateOffset, 1e-6);
        EXPECT_EQ(QString::fromStdString(member.at("parserVersion").get<std::string>()), testCase.parserVersion);
        // Out of quarantine, the fresh attempt completes like any other.
        journal.complete(changed, testCase.parserVersion);
        EXPECT_FALSE(QFile::exists(journalFile));
    }
}

TEST_F(ExtractionAttemptJournalTest, CompleteWritesOnlyWhenItForgetsARecord)
{
    const DiscoveredFile report = document(QStringLiteral("report.txt"));
    const DiscoveredFile minutes = document(QStringLiteral("minutes.txt"));
    ExtractionAttemptJournal journal(database);
    journal.begin(report, plainText);
    journal.begin(minutes, plainText);
    // Any write would replace this text.
    folder.write(QStringLiteral("veltora.sqlite3.extraction-attempts.json"), "untouched");

    DiscoveredFile neverBegun;
    neverBegun.url = QUrl::fromLocalFile(folder.filePath(QStringLiteral("Documents/never-begun.txt")));
    journal.complete(neverBegun, plainText);
    journal.complete(minutes, QStringLiteral("plaintext-v3"));
    EXPECT_EQ(contents(journalFile), "untouched");

    journal.quarantine(report, plainText);
    journal.complete(report, plainText);
    EXPECT_EQ(contents(journalFile), "untouched");

    journal.complete(report, plainText);
    journal.complete(minutes, plainText);
    EXPECT_EQ(onDisk().size(), 1u);
    EXPECT_TRUE(onDisk().contains(key(report)));
}

// A file changed while it is extracted is extracted again, and the two attempts may
// overlap: each attempt closes, or keeps after a time-out, its own revision's record only.
TEST_F(ExtractionAttemptJournalTest, AnAttemptAtOneRevisionLeavesTheRecordOfAnotherAlone)
{
    const DiscoveredFile report = document(QStringLiteral("report.txt"));
    DiscoveredFile changed = report;
    changed.size += 1;
    {
        ExtractionAttemptJournal journal(database);
        journal.begin(report, plainText);
        journal.begin(changed, plainText);
        journal.complete(report, plainText);
        EXPECT_EQ(onDisk().at(key(report)).at("size").get<qint64>(), changed.size);
        EXPECT_EQ(outcomeOf([&] { journal.begin(changed, plainText); }), refusal);
    }
    // A crash now: the revision still under way was interrupted, and gets its one more attempt.
    {
        ExtractionAttemptJournal restarted(database);
        EXPECT_EQ(outcomeOf([&] { restarted.begin(changed, plainText); }), QStringLiteral("accepted"));
        EXPECT_EQ(onDisk().at(key(report)).at("attempts"), 2);
        restarted.complete(changed, plainText);
    }
    ASSERT_FALSE(QFile::exists(journalFile));

    // The earlier revision's time-out does not hold back the later one.
    ExtractionAttemptJournal journal(database);
    journal.begin(report, plainText);
    journal.begin(changed, plainText);
    journal.quarantine(report, plainText);
    journal.complete(report, plainText);
    journal.complete(changed, plainText);
    EXPECT_FALSE(QFile::exists(journalFile));
    EXPECT_EQ(outcomeOf([&] { journal.begin(changed, plainText); }), QStringLiteral("accepted"));
}

TEST_F(ExtractionAttemptJournalTest, CompletingTheLastAttemptDeletesTheFile)
{
    const DiscoveredFile report = document(QStringLiteral("report.txt"));
    const DiscoveredFile minutes = document(QStringLiteral("minutes.txt"));
    {
        ExtractionAttemptJournal journal(database);
        journal.begin(report, plainText);
        journal.begin(minutes, plainText);
        journal.complete(report, plainText);
        EXPECT_TRUE(holdsEventually({key(minutes)}));
        journal.complete(minutes, plainText);
        EXPECT_FALSE(QFile::exists(journalFile));
    }
    ExtractionAttemptJournal restarted(database);
    EXPECT_FALSE(QFile::exists(journalFile));
    EXPECT_EQ(outcomeOf([&] { restarted.begin(report, plainText); }), QStringLiteral("accepted"));
}

// While files follow one another, each costs one rewrite: an attempt that ends leaves the
// file with the next one that begins, or when no other is open.
TEST_F(ExtractionAttemptJournalTest, AnEndedAttemptLeavesTheFileWithTheNextBeginOrTheLastEnd)
{
    const DiscoveredFile report = document(QStringLiteral("report.txt"));
    const DiscoveredFile minutes = document(QStringLiteral("minutes.txt"));
    const DiscoveredFile agenda = document(QStringLiteral("agenda.txt"));
    {
        // Longer than any test runs: only a begin or the last end writes.
        ExtractionAttemptJournal journal(database, std::chrono::hours(1));
        journal.begin(report, plainText);
        journal.begin(minutes, plainText);
        const QByteArray written = contents(journalFile);
        journal.complete(report, plainText);
        EXPECT_EQ(contents(journalFile), written) << "an end while another file is under way writes nothing";

        journal.begin(agenda, plainText);
        EXPECT_EQ(members(), (std::set {key(minutes), key(agenda)}));
        journal.complete(minutes, plainText);
        EXPECT_EQ(members(), (std::set {key(minutes), key(agenda)}));
        journal.complete(agenda, plainText);
        EXPECT_FALSE(QFile::exists(journalFile));

        // An end left unwritten is written when the journal goes.
        journal.begin(report, plainText);
        journal.begin(minutes, plainText);
        journal.complete(report, plainText);
        EXPECT_EQ(members(), (std::set {key(report), key(minutes)}));
    }
    EXPECT_EQ(members(), std::set {key(minutes)});
    ExtractionAttemptJournal restarted(database);
    EXPECT_EQ(outcomeOf([&] { restarted.begin(report, plainText); }), QStringLiteral("accepted"));
}

// The last files of a scan end while a long one is still read: no begin follows, and
// their records must not stay to count as interrupted after a crash during the long one.
TEST_F(ExtractionAttemptJournalTest, AnEndedAttemptLeavesTheFileSoonWhileAnotherRunsOn)
{
    const DiscoveredFile report = document(QStringLiteral("report.txt"));
    const DiscoveredFile minutes = document(QStringLiteral("minutes.txt"));
    const DiscoveredFile scan = document(QStringLiteral("scan.pdf"));
    ExtractionAttemptJournal journal(database);
    journal.begin(scan, plainText);
    for (const DiscoveredFile &file : {report, minutes}) {
        journal.begin(file, plainText);
        journal.complete(file, plainText);
    }
    EXPECT_TRUE(holdsEventually({key(scan)}));
    // A crash now: the long one alone counts as interrupted.
    ExtractionAttemptJournal restarted(database);
    EXPECT_EQ(outcomeOf([&] { restarted.begin(report, plainText); }), QStringLiteral("accepted"));
    EXPECT_EQ(outcomeOf([&] { restarted.begin(minutes, plainText); }), QStringLiteral("accepted"));
    EXPECT_EQ(outcomeOf([&] { restarted.begin(scan, plainText); }), QStringLiteral("accepted"));
    EXPECT_EQ(outcomeOf([&] { restarted.begin(scan, plainText); }), refusal);
}

TEST_F(ExtractionAttemptJournalTest, FileThatIsNotAJournalGivesAnEmptyJournalUntilTheFirstBeginReplacesIt)
{
    const DiscoveredFile report = document(QStringLiteral("report.txt"));
    const std::string path = key(report);
    const std::string damaged[] = {
        "this is not JSON",
        "",
        "[1, 2]",
        "{\"" + path + "\": 1}",
        "{\"" + path + "\": {\"size\": " + std::to_string(report.size) + ", \"modifiedAt\": 1}}",
        "{\"" + path + "\": {\"size\": \"large\", \"modifiedAt\": 1, \"parserVersion\": \"plaintext-v2\"}}",
    };
    for (const std::string &text : damaged) {
        SCOPED_TRACE(text);
        folder.write(QStringLiteral("veltora.sqlite3.extraction-attempts.json"), QByteArray::fromStdString(text));
        ExtractionAttemptJournal journal(database);
        EXPECT_EQ(contents(journalFile), QByteArray::fromStdString(text));

        const DiscoveredFile minutes = document(QStringLiteral("minutes.txt"));
        journal.begin(minutes, plainText);
        const nlohmann::json members = onDisk();
        EXPECT_EQ(members.size(), 1u);
        EXPECT_TRUE(members.contains(key(minutes)));
        journal.complete(minutes, plainText);
    }
}

TEST_F(ExtractionAttemptJournalTest, AttemptsOpenAtARestartStayUntilARetryAllowsThem)
{
    const DiscoveredFile report = document(QStringLiteral("report.txt"));
    const DiscoveredFile minutes = document(QStringLiteral("minutes.txt"));
    for (int run = 0; run < 2; ++run) {
        ExtractionAttemptJournal journal(database);
        journal.begin(report, plainText);
        journal.begin(minutes, plainText);
    }
    const QByteArray written = contents(journalFile);

    ExtractionAttemptJournal restarted(database);
    restarted.complete(report, plainText);
    restarted.complete(minutes, plainText);
    EXPECT_EQ(contents(journalFile), written);

    restarted.allowRetry(report.url.toLocalFile());
    const nlohmann::json members = onDisk();
    EXPECT_EQ(members.size(), 1u);
    EXPECT_TRUE(members.contains(key(minutes)));

    EXPECT_EQ(outcomeOf([&] { restarted.begin(report, plainText); }), QStringLiteral("accepted"));
    EXPECT_EQ(outcomeOf([&] { restarted.begin(minutes, plainText); }), refusal);
}

TEST_F(ExtractionAttemptJournalTest, TimedOutAttemptOutlastsItsBatchUntilARetry)
{
    const DiscoveredFile report = document(QStringLiteral("report.txt"));
    ExtractionAttemptJournal journal(database);
    journal.begin(report, plainText);
    journal.quarantine(report, plainText);
    journal.complete(report, plainText);
    EXPECT_TRUE(onDisk().contains(key(report)));
    EXPECT_EQ(outcomeOf([&] { journal.begin(report, plainText); }), refusal);
    // A time-out is no interruption: the next save keeps the revision refused after a
    // restart too.
    const DiscoveredFile minutes = document(QStringLiteral("minutes.txt"));
    journal.begin(minutes, plainText);
    journal.complete(minutes, plainText);
    EXPECT_EQ(outcomeOf([&] { ExtractionAttemptJournal(database).begin(report, plainText); }), refusal);

    // A retry with nothing recorded still saves, which deletes no file that is not there.
    journal.allowRetry(report.url.toLocalFile());
    EXPECT_FALSE(QFile::exists(journalFile));
    journal.allowRetry(report.url.toLocalFile());
    EXPECT_FALSE(QFile::exists(journalFile));
    EXPECT_EQ(outcomeOf([&] { journal.begin(report, plainText); }), QStringLiteral("accepted"));
}

// A retry asked for while a preparation of the same revision is under way leaves that
// attempt alone: its record still guards its extraction against a crash, the retry's own
// attempt is refused until it has ended, and its end closes its own record only.
TEST_F(ExtractionAttemptJournalTest, ARetryLeavesAnAttemptUnderWayToItsOwnEnd)
{
    const DiscoveredFile report = document(QStringLiteral("report.txt"));
    const DiscoveredFile minutes = document(QStringLiteral("minutes.txt"));
    ExtractionAttemptJournal journal(database);
    journal.begin(report, plainText);
    journal.begin(minutes, plainText);

    journal.allowRetry(report.url.toLocalFile());
    EXPECT_EQ(members(), (std::set<std::string> {key(report), key(minutes)}));
    EXPECT_EQ(outcomeOf([&] { journal.begin(report, plainText); }), refusal);

    journal.complete(report, plainText);
    EXPECT_TRUE(holdsEventually({key(minutes)}));
    EXPECT_EQ(outcomeOf([&] { journal.begin(report, plainText); }), QStringLiteral("accepted"));
    EXPECT_EQ(members(), (std::set<std::string> {key(report), key(minutes)}));
    journal.complete(report, plainText);
    journal.complete(minutes, plainText);
    EXPECT_FALSE(QFile::exists(journalFile));
}

TEST_F(ExtractionAttemptJournalTest, FailedSaveIsReportedAndTheChangeReachesTheDiskWithTheNextSave)
{
    const DiscoveredFile report = document(QStringLiteral("report.txt"));
    const DiscoveredFile minutes = document(QStringLiteral("minutes.txt"));
    ExtractionAttemptJournal journal(database);
    // A folder in the journal's place cannot be replaced by a file.
    ASSERT_TRUE(QDir().mkdir(journalFile));
    // A save that fails is not the journal's refusal: the caller must stop its batch.
    EXPECT_THROW(journal.begin(report, plainText), PosixError);
    EXPECT_EQ(outcomeOf([&] { journal.begin(report, plainText); }), refusal);

    ASSERT_TRUE(QDir().rmdir(journalFile));
    journal.begin(minutes, plainText);
    const nlohmann::json members = onDisk();
    EXPECT_EQ(members.size(), 2u);
    EXPECT_TRUE(members.contains(key(report)));
}

TEST_F(ExtractionAttemptJournalTest, ConcurrentBeginsOfOneRevisionAdmitExactlyOne)
{
    const DiscoveredFile report = document(QStringLiteral("report.txt"));
    ExtractionAttemptJournal journal(database);
    std::atomic<int> accepted = 0;
    std::atomic<int> refused = 0;
    std::vector<std::thread> preparations;
    for (int index = 0; index < 8; ++index) {
        preparations.emplace_back([&] {
            try {
                journal.begin(report, plainText);
                ++accepted;
            } catch (const ExtractionError &) {
                ++refused;
            }
        });
    }
    for (std::thread &preparation : preparations)
        preparation.join();
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(refused, 7);
}

// The application dies while a worker extracts: here the real worker is killed by a signal
// in the middle of OCR and its attempt is never completed. The next run tries the file
// once more; when that run dies in the middle of it too, the run after refuses it.
TEST_F(ExtractionAttemptJournalTest, FileWhoseExtractionNeverEndedInTwoRunsIsRefusedByTheNextRun)
{
    const QString source = folder.filePath(QStringLiteral("image-pages.pdf"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(MAROVI_FIXTURES_DIR "/pdf/image-pages.pdf"), source));
    const DiscoveredFile file = discovered(source);
    const QString parserVersion = QString::fromLatin1(PDFDocumentExtractor::parserVersionTag);

    // The real worker, started through a script that tells its pid and becomes it.
    const QString pidFile = folder.filePath(QStringLiteral("worker.pid"));
    const QString worker = folder.write(QStringLiteral("worker"),
                                        "#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + "'\nexec '"
                                            + QByteArray(MAROVI_WORKER_EXECUTABLE) + "' \"$@\"\n");
    QFile::setPermissions(worker, QFile::ReadOwner | QFile::ExeOwner);

    {
        ExtractionAttemptJournal journal(database);
        journal.begin(file, parserVersion);

        ExtractionWorker::LaunchOptions launch;
        launch.deep = true;
        launch.checkpointRoot = folder.filePath(QStringLiteral("OCRCheckpoints"));
        launch.executable = worker;
        // Spawned for the file, so that the pid the script tells is the worker's own and not
        // that of a host, whose loss would have the file tried again.
        launch.workerStart = ExtractionWorker::WorkerStart::spawnPerFile;
        pid_t killed = -1;
        launch.onProgress = [&killed, &pidFile](const OCRProgress &) {
            if (killed > 0)
                return;
            // 0 until the script has written its pid: a signal to this process's group.
            const pid_t written = pid_t(contents(pidFile).trimmed().toInt());
            if (written > 0) {
                killed = written;
                ::kill(killed, SIGKILL);
            }
        };
        EXPECT_EQ(outcomeOf([&] { awaitInEventLoop(ExtractionWorker::extract(source, launch, CancellationToken())); }),
                  QStringLiteral("Document processing helper exited unexpectedly (%1). The file can be retried.")
                      .arg(SIGKILL));
        EXPECT_GT(killed, 0);
    }

    {
        ExtractionAttemptJournal nextRun(database);
        EXPECT_EQ(outcomeOf([&] { nextRun.begin(file, parserVersion); }), QStringLiteral("accepted"));
        EXPECT_EQ(outcomeOf([&] { nextRun.begin(file, parserVersion); }), refusal);
    }
    ExtractionAttemptJournal runAfter(database);
    EXPECT_EQ(outcomeOf([&] { runAfter.begin(file, parserVersion); }), refusal);
    EXPECT_EQ(outcomeOf([&] { runAfter.begin(file, parserVersion); }), refusal);
}

}
