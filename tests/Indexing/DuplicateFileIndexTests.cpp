/*
 * Tests DuplicateFileIndex against a real SQLite index store in a temporary folder. The fixture
 * writes files under root, stores rows that match them on disk, and builds the index with three
 * hooks it controls: which paths count as online-only, a deferral check that the hashing thread
 * calls while reading, and the current time. batch runs verifyBatch to completion in an event loop
 * and returns its count, while the progress callback collects each file name and the nullopt that
 * closes a batch. The tests check recorded digests, hour-long retry waits, the batch cursor,
 * yielding, deferral, cancellation and store failures.
 */
#include "Common/TemporaryFolder.h"
#include "Store/DocumentFixtures.h"
#include "Support/AwaitInEventLoop.h"

#include "Indexing/DuplicateFileIndex.h"
#include "Model/DocumentRecord.h"
#include "Model/SQLiteError.h"
#include "Store/SQLiteConnection.h"
#include "Store/SQLiteIndexStore.h"
#include "Support/BackgroundWorkPolicy.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"
#include "Support/FileFingerprint.h"
#include "Support/LowPowerModeReader.h"
#include "Support/ThermalStateReader.h"

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Every file indexed without its own bytes gets these, so they all share one content; copyDigest
// is the lower-case hex SHA-256 the tests expect the index to record for them.
const QByteArray copyBytes = QByteArrayLiteral("%PDF-1.4\nthe same scanned page in every copy\n%%EOF\n");
const QString copyDigest = QString::fromLatin1(QCryptographicHash::hash(copyBytes, QCryptographicHash::Sha256).toHex());
// The time the index starts out reading; retry dates are checked as offsets from it, such as start
// + 3600.
constexpr double start = 1'800'000'000;

using Progress = QList<std::optional<QString>>;

// Splits a fractional modification time back into a timespec: 12.25 gives 12 seconds and
// 250'000'000 nanoseconds, rounded so a double's error does not drop a nanosecond.
timespec modifiedTime(const DocumentRecord &document)
{
    const double seconds = std::floor(document.modifiedAt);
    return {static_cast<time_t>(seconds), std::lround((document.modifiedAt - seconds) * 1e9)};
}

void setModified(const QString &path, timespec modified)
{
    // UTIME_OMIT keeps the access time as it is; only the second entry, the modification time, is
    // set.
    const timespec times[2] = {{0, UTIME_OMIT}, modified};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Truncates first, so shorter bytes leave no tail of the old content; a failed assertion returns
// from the function early.
void rewrite(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class DuplicateFileIndexTest : public ::testing::Test {
protected:
    DuplicateFileIndexTest()
    {
        // Each progress report is appended as it arrives, including the nullopt that ends a batch,
        // so tests can compare the whole sequence.
        m_index.setOnProgress([this](const std::optional<QString> &fileName) { m_progress.append(fileName); });
    }

    // Writes the file and stores it as a finished indexing does: with its size,
    // modification time and fingerprint as they are on disk.
    DocumentRecord indexed(const QString &name, const QByteArray &bytes = copyBytes)
    {
        // The size and nanosecond modification time are read back with stat, so the stored row
        // describes the file exactly as it is on disk, and lastIndexedAt lies 100 seconds before
        // the current time.
        const QString path = m_folder.write(QStringLiteral("root/") + name, bytes);
        struct stat status {};
        ::stat(QFile::encodeName(path).constData(), &status);
        DocumentRecord document = documentAt(m_folder.filePath(QStringLiteral("root")), path);
        document.size = status.st_size;
        document.modifiedAt = double(status.st_mtim.tv_sec) + double(status.st_mtim.tv_nsec) / 1e9;
        document.fingerprint = FileFingerprint::fingerprint(path);
        document.lastIndexedAt = start - 100;
        m_store->apply({upsertOf(document, QStringLiteral("text"))});
        // The row is fetched back so that fields the store fills in are present in what the tests
        // pass on.
        return *m_store->fetchDocument(path);
    }

    qint64 batch(std::optional<QSet<QString>> enabledExtensions = std::nullopt,
                 std::function<bool()> shouldYield = {}, CancellationToken token = {})
    {
        // The defaults filter no extensions, never yield and cannot be cancelled.
        return awaitInEventLoop(m_index.verifyBatch(std::move(enabledExtensions), std::move(shouldYield), token));
    }

    // The digest recorded for the document's row as it is stored now.
    std::optional<QString> recordedDigest(const DocumentRecord &document) const
    {
        // The row is fetched afresh, so the digest reflects what the store holds now, not what the
        // caller's copy held.
        const std::optional<VerifiedFileContent> content =
            m_store->verifiedFileContent(*m_store->fetchDocument(document.path));
        return content ? std::optional(content->digest) : std::nullopt;
    }

    TemporaryFolder m_folder;
    std::shared_ptr<SQLiteIndexStore> m_store =
        std::make_shared<SQLiteIndexStore>(m_folder.filePath(QStringLiteral("index.sqlite3")), false);
    // Read by the index through its clock hook; tests move it forward to make waiting files due.
    double m_now = start;
    // Paths the index's online-only hook reports as true.
    QSet<QString> m_onlineOnly;
    // The hashing thread reads these while the test's thread waits for it.
    std::atomic<bool> m_deferring = false;
    std::atomic<int> m_deferralChecks = 0;
    // Runs once, on the hashing thread, at the first deferral check that follows.
    std::function<void()> m_whileHashing;
    Progress m_progress;
    // Declared after every member its hooks capture, since members are built in declaration order
    // and the index must not be handed unbuilt state.
    DuplicateFileIndex m_index {
        m_store, [this](const QString &path) { return m_onlineOnly.contains(path); },
        [this] {
            ++m_deferralChecks;
            if (m_whileHashing)
                std::exchange(m_whileHashing, {})();
            // True makes the index give way; it is read at each check while a file is hashed.
            return m_deferring.load();
        },
        [this] { return m_now; }};
};

TEST_F(DuplicateFileIndexTest, ABatchRecordsTheDigestsOfFilesThatMayHaveACopy)
{
    const DocumentRecord a = indexed(QStringLiteral("a.pdf"));
    const DocumentRecord b = indexed(QStringLiteral("b.pdf"));
    const DocumentRecord lone = indexed(QStringLiteral("lone.pdf"), "%PDF-1.4\nanother page\n");
    const DocumentRecord c = indexed(QStringLiteral("c.pdf"));

    // Three candidates share the same bytes and each gets their digest; the lone file with other
    // bytes is neither counted nor reported.
    EXPECT_EQ(batch(), 3);
    for (const DocumentRecord &copy : {a, b, c})
        EXPECT_EQ(recordedDigest(copy), copyDigest) << copy.fileName.toStdString();
    EXPECT_EQ(recordedDigest(lone), std::nullopt);
    EXPECT_FALSE(m_index.hasMore());
    EXPECT_EQ(m_progress, (Progress {QStringLiteral("a.pdf"), QStringLiteral("b.pdf"), QStringLiteral("c.pdf"),
                                     std::nullopt}));
    EXPECT_EQ(m_index.progressFile(), std::nullopt);
    EXPECT_EQ(m_index.earliestRetryDate(), std::nullopt);

    // A second batch finds nothing left to verify once the digests are recorded.
    EXPECT_EQ(batch(), 0);
}

TEST_F(DuplicateFileIndexTest, OnlyTheEnabledTypesAreVerified)
{
    indexed(QStringLiteral("a.pdf"));
    indexed(QStringLiteral("b.pdf"));
    // Neither an empty set nor one without pdf admits the pdf files, so nothing is read or
    // reported.
    for (const QSet<QString> &none : {QSet<QString>(), QSet<QString> {QStringLiteral("png")}}) {
        EXPECT_EQ(batch(none), 0);
        EXPECT_FALSE(m_index.hasMore());
    }
    EXPECT_EQ(m_progress, Progress());
    // Extensions are given in lower case here while the stored file types are upper case, and both
    // files are still verified.
    EXPECT_EQ(batch(QSet<QString> {QStringLiteral("pdf"), QStringLiteral("png")}), 2);
    EXPECT_EQ(m_progress, (Progress {QStringLiteral("a.pdf"), QStringLiteral("b.pdf"), std::nullopt}));
}

TEST_F(DuplicateFileIndexTest, FilesWithTheSameNameAreReportedOnce)
{
    indexed(QStringLiteral("one/same.pdf"));
    indexed(QStringLiteral("two/same.pdf"));
    // Two rows in different folders with the same file name are both verified, yet only one
    // progress name is reported for them.
    EXPECT_EQ(batch(), 2);
    EXPECT_EQ(m_progress, (Progress {QStringLiteral("same.pdf"), std::nullopt}));
}

// How a file stops being the version its row describes.
enum class Change { onlineOnly, appended, touched, deleted };

// The names are indexed by the enum's order, so a new Change value needs its name at the matching
// position.
void PrintTo(Change change, std::ostream *out)
{
    constexpr const char *names[] = {"OnlineOnly", "Appended", "Touched", "Deleted"};
    *out << names[static_cast<int>(change)];
}

// change makes the row stale in the parameter's way; restore brings back the indexed bytes and
// modification time, so the file matches its row again.
class NotTheIndexedVersionTest : public DuplicateFileIndexTest, public ::testing::WithParamInterface<Change> {
protected:
    void change(const DocumentRecord &document)
    {
        switch (GetParam()) {
        case Change::onlineOnly:
            m_onlineOnly.insert(document.path);
            break;
        case Change::appended: {
            QFile file(document.path);
            // The file grows by one byte, then its modification time is set back, so only the size
            // tells it from the indexed version.
            ASSERT_TRUE(file.open(QIODevice::Append));
            file.write("x");
            file.close();
            setModified(document.path, modifiedTime(document));
            break;
        }
        case Change::touched: {
            // Moves the time 2000 ns later with a carry: 999'999'000 ns becomes 1'000'001'000,
            // which is 1'000 ns in the next second.
            timespec later = modifiedTime(document);
            later.tv_nsec += 2000;
            if (later.tv_nsec >= 1'000'000'000) {
                later.tv_nsec -= 1'000'000'000;
                ++later.tv_sec;
            }
            setModified(document.path, later);
            break;
        }
        case Change::deleted:
            ASSERT_TRUE(QFile::remove(document.path));
            break;
        }
    }

    void restore(const DocumentRecord &document)
    {
        if (GetParam() == Change::onlineOnly) {
            m_onlineOnly.remove(document.path);
            return;
        }
        // Rewriting recreates a deleted file and undoes an appended byte; resetting the time
        // undoes a touch.
        rewrite(document.path, copyBytes);
        setModified(document.path, modifiedTime(document));
    }
};

TEST_P(NotTheIndexedVersionTest, IsNotHashedAndWaitsAnHour)
{
    const DocumentRecord copy = indexed(QStringLiteral("copy.pdf"));
    const DocumentRecord changed = indexed(QStringLiteral("changed.pdf"));
    change(changed);

    // Only the unchanged copy is verified; the changed file is skipped and waits an hour from the
    // current time.
    EXPECT_EQ(batch(), 1);
    EXPECT_EQ(recordedDigest(copy), copyDigest);
    EXPECT_EQ(recordedDigest(changed), std::nullopt);
    EXPECT_EQ(m_index.earliestRetryDate(), start + 3600);
    // Only the copy was read: one check per chunk and one at its end.
    EXPECT_EQ(m_deferralChecks.load(), 2);

    // Back to the indexed version, it still waits out its hour: the batch passes it over.
    restore(changed);
    // One second short of the hour, the file is still not due even though it matches its row
    // again.
    m_now = start + 3599;
    m_progress.clear();
    EXPECT_EQ(batch(), 0);
    EXPECT_EQ(m_progress, Progress());
    EXPECT_EQ(m_index.earliestRetryDate(), start + 3600);

    // Verified on request, its wait ends with it.
    const std::optional<VerifiedFileContent> verified = awaitInEventLoop(m_index.verify(changed, {}));
    ASSERT_TRUE(verified);
    EXPECT_EQ(verified->digest, copyDigest);
    EXPECT_EQ(recordedDigest(changed), copyDigest);
    EXPECT_EQ(m_index.earliestRetryDate(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Changes, NotTheIndexedVersionTest,
                         ::testing::Values(Change::onlineOnly, Change::appended, Change::touched, Change::deleted),
                         [](const auto &info) { return ::testing::PrintToString(info.param); });

// What changes while the file is being hashed.
enum class WhileHashing { fileReplaced, rowReindexed };

void PrintTo(WhileHashing change, std::ostream *out)
{
    *out << (change == WhileHashing::fileReplaced ? "FileReplaced" : "RowReindexed");
}

class ChangedWhileHashingTest : public DuplicateFileIndexTest, public ::testing::WithParamInterface<WhileHashing> { };

TEST_P(ChangedWhileHashingTest, IsRefusedAndTriedAgainAnHourLater)
{
    const DocumentRecord first = indexed(QStringLiteral("first.pdf"));
    const DocumentRecord second = indexed(QStringLiteral("second.pdf"));
    // The hook runs at the first deferral check, which comes while the first file is being hashed.
    if (GetParam() == WhileHashing::fileReplaced) {
        // Same bytes and modification time under a new inode: the reader notices.
        m_whileHashing = [first] {
            const QString replacement = first.path + QStringLiteral(".new");
            // The replacement is written beside the file and then renamed over it, so the path
            // points at a new inode with the same bytes and modification time.
            rewrite(replacement, copyBytes);
            setModified(replacement, modifiedTime(first));
            ASSERT_EQ(::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(first.path).constData()),
                      0);
        };
    } else {
        // A scan indexed the file again meanwhile: the store refuses the digest.
        m_whileHashing = [this, first] {
            DocumentRecord again = first;
            // A later lastIndexedAt makes the stored row a newer indexing of the same path than
            // the one being hashed.
            again.lastIndexedAt += 1;
            m_store->apply({upsertOf(again, QStringLiteral("text"))});
        };
    }

    // The first file's digest is refused, the second's is recorded, and the first waits an hour.
    EXPECT_EQ(batch(), 1);
    EXPECT_EQ(recordedDigest(first), std::nullopt);
    EXPECT_EQ(recordedDigest(second), copyDigest);
    EXPECT_EQ(m_index.earliestRetryDate(), start + 3600);

    // Before the hour has passed the refused file is not tried again.
    EXPECT_EQ(batch(), 0);

    // Exactly at the retry date the file is due; the hook was already used up, so this hashing
    // goes through.
    m_now = start + 3600;
    EXPECT_EQ(batch(), 1);
    EXPECT_EQ(recordedDigest(first), copyDigest);
    EXPECT_EQ(m_index.earliestRetryDate(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedWhileHashingTest,
                         ::testing::Values(WhileHashing::fileReplaced, WhileHashing::rowReindexed),
                         [](const auto &info) { return ::testing::PrintToString(info.param); });

TEST_F(DuplicateFileIndexTest, DeferredHashingEndsTheBatchAndThatCandidateComesFirstNextTime)
{
    indexed(QStringLiteral("a.pdf"));
    const DocumentRecord b = indexed(QStringLiteral("b.pdf"));
    indexed(QStringLiteral("c.pdf"));
    // Deferral turns on when b.pdf is reported and off again at the closing nullopt, which is not
    // equal to b.pdf.
    m_index.setOnProgress([this](const std::optional<QString> &fileName) {
        m_progress.append(fileName);
        m_deferring = fileName == QStringLiteral("b.pdf");
    });

    // The batch ends at b.pdf with only a.pdf counted, and b.pdf gets no digest.
    EXPECT_EQ(batch(), 1);
    EXPECT_EQ(m_progress, (Progress {QStringLiteral("a.pdf"), QStringLiteral("b.pdf"), std::nullopt}));
    EXPECT_EQ(m_index.progressFile(), std::nullopt);
    EXPECT_EQ(recordedDigest(b), std::nullopt);
    // Giving way is no failure of the file.
    EXPECT_EQ(m_index.earliestRetryDate(), std::nullopt);

    m_index.setOnProgress([this](const std::optional<QString> &fileName) { m_progress.append(fileName); });
    m_progress.clear();
    // b.pdf comes first again, ahead of c.pdf.
    EXPECT_EQ(batch(), 2);
    EXPECT_EQ(m_progress, (Progress {QStringLiteral("b.pdf"), QStringLiteral("c.pdf"), std::nullopt}));
}

TEST_F(DuplicateFileIndexTest, ByDefaultHashingGivesWayToLowPowerMode)
{
    indexed(QStringLiteral("a.pdf"));
    const DocumentRecord b = indexed(QStringLiteral("b.pdf"));
    // Built without the fixture's hooks, so the index falls back on its own default checks, which
    // this test drives through the readers installed below.
    DuplicateFileIndex index(m_store, {});
    const TemporaryFolder sysfs;
    // Writes the platform profile into a temporary sysfs tree and points BackgroundWorkPolicy's
    // readers at it.
    const auto useProfile = [&sysfs](const QByteArray &profile) {
        sysfs.write(QStringLiteral("firmware/acpi/platform_profile"), profile);
        BackgroundWorkPolicy::setSystemStateReaders(
            LowPowerModeReader(sysfs.path(), [] { return std::optional<QString>(); }),
            ThermalStateReader(sysfs.path()));
    };

    useProfile("low-power\n");
    // Under the low-power profile the batch verifies nothing and leaves no progress name behind.
    EXPECT_EQ(awaitInEventLoop(index.verifyBatch(std::nullopt, {}, {})), 0);
    EXPECT_EQ(recordedDigest(b), std::nullopt);
    EXPECT_EQ(index.progressFile(), std::nullopt);

    useProfile("balanced\n");
    EXPECT_EQ(awaitInEventLoop(index.verifyBatch(std::nullopt, {}, {})), 2);
    // The readers are global, so they are put back for the tests that follow.
    BackgroundWorkPolicy::resetSystemStateReaders();
}

TEST_F(DuplicateFileIndexTest, YieldingStopsTheBatchBeforeTheNextCandidate)
{
    const DocumentRecord a = indexed(QStringLiteral("a.pdf"));
    indexed(QStringLiteral("b.pdf"));
    indexed(QStringLiteral("c.pdf"));

    // Yielding is asked before the first candidate, so nothing is read, reported or checked for
    // deferral, and the candidates stay pending.
    EXPECT_EQ(batch(std::nullopt, [] { return true; }), 0);
    EXPECT_EQ(m_progress, Progress());
    EXPECT_EQ(m_deferralChecks.load(), 0);
    EXPECT_TRUE(m_index.hasMore());

    int asked = 0;
    // The first question returns false and the second true: a.pdf is verified, and the batch stops
    // before b.pdf.
    EXPECT_EQ(batch(std::nullopt, [&asked] { return ++asked == 2; }), 1);
    EXPECT_EQ(recordedDigest(a), copyDigest);
    EXPECT_EQ(m_progress, (Progress {QStringLiteral("a.pdf"), std::nullopt}));
    EXPECT_TRUE(m_index.hasMore());

    m_progress.clear();
    EXPECT_EQ(batch(), 2);
    EXPECT_EQ(m_progress, (Progress {QStringLiteral("b.pdf"), QStringLiteral("c.pdf"), std::nullopt}));
}

TEST_F(DuplicateFileIndexTest, TheCursorWalksUpInBatchesAndWrapsAfterAShortOne)
{
    QList<DocumentRecord> documents;
    Progress firstEight;
    for (int i = 1; i <= 10; ++i) {
        // Zero-padded to two digits, so the names follow the order the files were stored in: f01
        // through f10.
        documents.append(indexed(QStringLiteral("f%1.pdf").arg(i, 2, 10, QLatin1Char('0'))));
        if (i <= 8)
            firstEight.append(documents.last().fileName);
    }
    // Two files changed since they were indexed, one in each batch.
    for (const DocumentRecord &changed : {documents[0], documents[8]}) {
        QFile file(changed.path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("x");
    }

    // The first batch reports eight candidates and verifies seven, since f01 is stale and waits an
    // hour.
    EXPECT_EQ(batch(), 7);
    EXPECT_EQ(m_progress, firstEight);
    EXPECT_TRUE(m_index.hasMore());
    // The next batch follows at once, so the name stays until someone clears it.
    EXPECT_EQ(m_index.progressFile(), QStringLiteral("f08.pdf"));
    // The second clear adds nothing: eight names plus one nullopt make nine entries.
    m_index.clearProgress();
    m_index.clearProgress();
    EXPECT_EQ(m_progress.size(), 9);
    EXPECT_EQ(m_progress.last(), std::nullopt);
    EXPECT_EQ(m_index.earliestRetryDate(), start + 3600);

    m_now = start + 3600;
    m_progress.clear();
    // f09 is reported but still stale, so only f10 is verified; a batch shorter than eight leaves
    // nothing more and starts the cursor over.
    EXPECT_EQ(batch(), 1);
    EXPECT_EQ(m_progress, (Progress {QStringLiteral("f09.pdf"), QStringLiteral("f10.pdf"), std::nullopt}));
    EXPECT_FALSE(m_index.hasMore());
    // The wrap drops the wait that has passed and keeps the one just set.
    EXPECT_EQ(m_index.earliestRetryDate(), start + 7200);

    // From the lowest ids again: f01 is due, f09 still waits.
    rewrite(documents[0].path, copyBytes);
    setModified(documents[0].path, modifiedTime(documents[0]));
    m_progress.clear();
    EXPECT_EQ(batch(), 1);
    EXPECT_EQ(recordedDigest(documents[0]), copyDigest);
    EXPECT_EQ(m_progress, (Progress {QStringLiteral("f01.pdf"), std::nullopt}));
    EXPECT_EQ(m_index.earliestRetryDate(), start + 7200);
}

TEST_F(DuplicateFileIndexTest, AStoredDigestOfTheCurrentRevisionIsRecordedWithoutReadingTheFile)
{
    const auto storedWith = [this](const QString &name, bool currentRevision) {
        DocumentRecord document = indexed(name);
        // A digest of 64 f characters, unlike copyDigest, so getting it back shows that the stored
        // value was reused.
        VerifiedFileContent content {.digest = QString(64, u'f'),
                                     .revision = VerifiedFileContent::Revision::read(document.path)};
        if (!currentRevision)
            content.revision.changedNanoseconds += 1;
        IndexedDocumentMutation mutation;
        mutation.document = document;
        mutation.text = QStringLiteral("text");
        mutation.verifiedContent = content;
        m_store->apply({IndexPersistenceOperation::upsert(mutation)});
        return *m_store->fetchDocument(document.path);
    };

    const DocumentRecord current = storedWith(QStringLiteral("current.pdf"), true);
    const std::optional<VerifiedFileContent> reused = awaitInEventLoop(m_index.verify(current, {}));
    ASSERT_TRUE(reused);
    EXPECT_EQ(reused->digest, QString(64, u'f'));
    // No deferral check was made, so the file was not read.
    EXPECT_EQ(m_deferralChecks.load(), 0);

    // A digest of another revision of the same path proves nothing about this one.
    const DocumentRecord earlier = storedWith(QStringLiteral("earlier.pdf"), false);
    const std::optional<VerifiedFileContent> hashed = awaitInEventLoop(m_index.verify(earlier, {}));
    ASSERT_TRUE(hashed);
    EXPECT_EQ(hashed->digest, copyDigest);
    EXPECT_EQ(recordedDigest(earlier), copyDigest);
    EXPECT_GT(m_deferralChecks.load(), 0);
}

TEST_F(DuplicateFileIndexTest, CancellationClearsTheNameAndPassesThrough)
{
    const DocumentRecord a = indexed(QStringLiteral("a.pdf"));
    indexed(QStringLiteral("b.pdf"));
    const CancellationSource source;
    // The source is cancelled once the first name is reported, while a.pdf is under way.
    m_index.setOnProgress([this, source](const std::optional<QString> &fileName) {
        m_progress.append(fileName);
        source.cancel();
    });

    // CancellationError passes through the batch; a.pdf gets no digest and no wait, and the name
    // is closed with nullopt.
    EXPECT_THROW(batch(std::nullopt, {}, source.token()), CancellationError);
    EXPECT_EQ(m_progress, (Progress {QStringLiteral("a.pdf"), std::nullopt}));
    EXPECT_EQ(recordedDigest(a), std::nullopt);
    EXPECT_EQ(m_index.earliestRetryDate(), std::nullopt);
}

TEST_F(DuplicateFileIndexTest, AFailedCandidateQueryClearsTheNameAndReachesTheCaller)
{
    for (int i = 1; i <= 9; ++i)
        indexed(QStringLiteral("f%1.pdf").arg(i));
    // Nine files make a full batch of eight, which leaves a progress name set and one candidate
    // pending.
    EXPECT_EQ(batch(), 8);
    ASSERT_TRUE(m_index.progressFile());

    // A second connection to the same database file drops the table the index queries, so its next
    // candidate query fails.
    SQLiteConnection(m_folder.filePath(QStringLiteral("index.sqlite3")), false)
        .query(QStringLiteral("DROP TABLE file_content_hashes;"));
    // The SQLiteError reaches the caller, and the name is cleared with a closing nullopt.
    EXPECT_THROW(batch(), SQLiteError);
    EXPECT_EQ(m_index.progressFile(), std::nullopt);
    EXPECT_EQ(m_progress.last(), std::nullopt);
}

} // namespace
