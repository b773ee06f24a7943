#include "Common/TemporaryFolder.h"
#include "ProcessTree.h"

#include "Indexing/ExtractionAttemptJournal.h"
#include "Model/DocumentRecord.h"
#include "Model/ExtractionStatus.h"
#include "Store/SQLiteIndexStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <ostream>

namespace {

const QString indexProcess = QStringLiteral(MAROVI_INDEX_PROCESS_EXECUTABLE);
const QString interrupted = QStringLiteral(
    "A previous extraction was interrupted or is still running. Use Retry in Failed Files to try this file again.");

// What a document's row says, apart from its times.
struct Row {
    ExtractionStatus status = ExtractionStatus::indexed;
    std::optional<QString> note;
    QString parserVersion;
    QString fingerprint;
    QString text;

    friend bool operator==(const Row &, const Row &) = default;
};

void PrintTo(const Row &row, std::ostream *out)
{
    *out << toString(row.status).toStdString() << " \"" << row.note.value_or(QStringLiteral("-")).toStdString()
         << "\" " << row.parserVersion.toStdString() << ' ' << row.text.left(40).toStdString();
}

// The application killed with SIGKILL while a worker extracts a scanned page with OCR, and
// launched again over the same data folder.
class IndexingApplicationKillTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = QDir(m_folder.path()).canonicalPath() + QStringLiteral("/root");
        for (int index = 0; index < 12; ++index) {
            m_files.append(m_folder.write(QStringLiteral("root/note%1.txt").arg(index, 2, 10, QChar(u'0')),
                                          "Minutes of meeting " + QByteArray::number(index) + ".\n"));
        }
        m_scan = m_root + QStringLiteral("/scan.pdf");
        ASSERT_TRUE(QFile::copy(QStringLiteral(MAROVI_FIXTURES_DIR "/pdf/scanned-page.pdf"), m_scan));
        m_files.append(m_scan);
    }

    QString dataFolder(const QString &name) const { return m_folder.filePath(QStringLiteral("data-") + name); }

    // Runs the application over the root until its scan is over.
    void indexToTheEnd(const QString &data) const
    {
        QProcess application;
        application.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        application.start(indexProcess, {data, m_root});
        ASSERT_TRUE(application.waitForStarted());
        // However long a loaded machine takes: the test's own time limit still stands.
        ASSERT_TRUE(application.waitForFinished(-1));
        const QByteArray output = application.readAll();
        ASSERT_EQ(application.exitCode(), 0) << output.constData();
        ASSERT_TRUE(output.endsWith("finished\n")) << output.constData();
    }

    // The attempts the journal of data holds open, by path.
    static QJsonObject openAttempts(const QString &data)
    {
        QFile file(ExtractionAttemptJournal::journalPath(data + QStringLiteral("/veltora.sqlite3")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // How many attempts at the scanned page the journal of data holds open while it holds
    // no other (a record without a count is one); 0 otherwise.
    qint64 attemptsAtTheScanAlone(const QString &data) const
    {
        const QJsonObject attempts = openAttempts(data);
        if (attempts.keys() != QStringList {m_scan})
            return 0;
        return attempts.value(m_scan).toObject().value(QStringLiteral("attempts")).toInteger(1);
    }

    // Starts the application over the root and kills it while it extracts the scanned
    // page, and nothing else, for the attempt-th time; returns the journal as the kill
    // left it.
    QJsonObject killDuringTheScan(const QString &data, qint64 attempt) const
    {
        QProcess application;
        application.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        application.start(indexProcess, {data, m_root});
        EXPECT_TRUE(application.waitForStarted());
        while (attemptsAtTheScanAlone(data) != attempt) {
            if (application.waitForFinished(2)) {
                ADD_FAILURE() << "the scan ended before the scanned page was extracted: "
                              << application.readAll().constData();
                return {};
            }
        }
        // 0 for an application that never started: a signal to this process's group.
        const pid_t pid = pid_t(application.processId());
        if (pid <= 0) {
            ADD_FAILURE() << "the application is not running";
            return {};
        }
        const QList<pid_t> workers = ProcessTree::childrenOf(pid);
        ::kill(pid, SIGKILL);
        application.waitForFinished(-1);
        // The workers notice that the application is gone and end.
        for (const pid_t worker : std::as_const(workers)) {
            while (!ProcessTree::hasEnded(worker))
                QThread::msleep(10);
        }
        return openAttempts(data);
    }

    std::map<QString, Row> rows(const QString &data) const
    {
        std::map<QString, Row> found;
        const SQLiteIndexStore store(data + QStringLiteral("/veltora.sqlite3"), false);
        for (const QString &path : m_files) {
            const std::optional<DocumentRecord> record = store.fetchDocument(path);
            if (!record)
                continue;
            found[path] = Row {record->extractionStatus, record->errorMessage, record->parserVersion,
                               record->fingerprint, store.content(*record->id).value_or(QString())};
        }
        return found;
    }

    TemporaryFolder m_folder;
    QString m_root;
    QString m_scan;
    QStringList m_files;
};

TEST_F(IndexingApplicationKillTest, AFileWhoseExtractionAKillInterruptedIsIndexedAtTheNextLaunch)
{
    indexToTheEnd(dataFolder(QStringLiteral("reference")));
    const std::map<QString, Row> reference = rows(dataFolder(QStringLiteral("reference")));
    ASSERT_EQ(reference.size(), size_t(m_files.size()));
    ASSERT_EQ(reference.at(m_scan).status, ExtractionStatus::indexed);

    const QString data = dataFolder(QStringLiteral("killed"));
    ASSERT_TRUE(killDuringTheScan(data, 1).contains(m_scan));
    indexToTheEnd(data);
    EXPECT_EQ(rows(data), reference);
    EXPECT_TRUE(openAttempts(data).isEmpty());
}

// The journal exists for the file that takes the application down with it: a second run
// that ends in the middle of the same revision leaves it failed until the person retries
// it, and the other files as an uninterrupted run leaves them.
TEST_F(IndexingApplicationKillTest, ASecondKillDuringTheSameFileLeavesItFailedUntilRetried)
{
    indexToTheEnd(dataFolder(QStringLiteral("reference")));
    std::map<QString, Row> expected = rows(dataFolder(QStringLiteral("reference")));
    ASSERT_EQ(expected.size(), size_t(m_files.size()));

    const QString data = dataFolder(QStringLiteral("killed"));
    ASSERT_TRUE(killDuringTheScan(data, 1).contains(m_scan));
    ASSERT_TRUE(killDuringTheScan(data, 2).contains(m_scan));
    indexToTheEnd(data);

    const std::map<QString, Row> found = rows(data);
    ASSERT_TRUE(found.contains(m_scan));
    EXPECT_EQ(found.at(m_scan).status, ExtractionStatus::failed);
    EXPECT_EQ(found.at(m_scan).note, interrupted);
    EXPECT_TRUE(found.at(m_scan).text.isEmpty());
    expected.erase(m_scan);
    std::map<QString, Row> others = found;
    others.erase(m_scan);
    EXPECT_EQ(others, expected);
    EXPECT_TRUE(openAttempts(data).contains(m_scan));
}

} // namespace
