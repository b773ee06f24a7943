/*
 * Tests VerifiedFileContentReader::read, which hashes a file with SHA-256 in chunkSize pieces and
 * returns the digest with the file's revision. Before each chunk, and once more at the end, it
 * asks an optional callback; true makes it throw OCRWorkDeferred. A cancelled current token makes
 * it throw CancellationError before the callback is asked. A file changed between chunks, a path
 * that is not a regular file, and a missing or unreadable file each end in a specific error.
 * Several tests also check that no descriptor stays open.
 */
#include "Model/ExtractionError.h"
#include "Model/PosixError.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"
#include "Support/CancellationTokenScope.h"
#include "Support/OCRWorkDeferred.h"
#include "Support/VerifiedFileContentReader.h"

#include "Common/TemporaryFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype chunk = VerifiedFileContentReader::chunkSize;

// Deterministic content computed from each index, so the same size always gives the same bytes;
// Qt::Uninitialized is fine because every byte is then set.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 4093);
    return bytes;
}

// Counts this process's open descriptors through /proc/self/fd; a count taken before and after a
// read shows whether the reader closed its file.
qsizetype openDescriptorCount()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size();
}

// The exact sentence the reader's ExtractionError must carry when the file changes under it.
QString changedMessage()
{
    return QStringLiteral("File changed during duplicate verification");
}

// The kernel stamps change times from a coarse clock. Waiting until that clock has
// passed the file's change time makes sure a later change gets a different stamp.
void waitUntilChangeTimeIsPast(const QString &path)
{
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    for (;;) {
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        // Compares seconds first, then nanoseconds, so the loop ends only once the coarse clock is
        // strictly past the file's change time; it polls every millisecond.
        if (now.tv_sec > status.st_ctim.tv_sec
            || (now.tv_sec == status.st_ctim.tv_sec && now.tv_nsec > status.st_ctim.tv_nsec))
            return;
        ::usleep(1000);
    }
}

// The sentence of the ExtractionError the call throws, or an empty text.
QString extractionMessageOf(const std::function<void()> &call)
{
    // Only ExtractionError is caught; any other exception leaves the helper and fails the test.
    try {
        call();
    } catch (const ExtractionError &error) {
        return error.message();
    }
    return {};
}

// Returns the caught error so its fields, such as code(), can be checked; if the call returns
// normally, the runtime_error it throws fails the test instead.
template<typename Error>
Error thrownBy(const std::function<void()> &call)
{
    try {
        call();
    } catch (const Error &error) {
        return error;
    }
    throw std::runtime_error("the expected error was not thrown");
}

} // namespace

TEST(VerifiedFileContentReader, DigestsTheWholeFileAskingBeforeEveryChunk)
{
    TemporaryFolder folder;
    // Sizes around a chunk boundary: empty, one byte, one short of a chunk, exactly one chunk, one
    // byte over, and three and a half chunks.
    for (const qsizetype size : {qsizetype(0), qsizetype(1), chunk - 1, chunk, chunk + 1, 3 * chunk + chunk / 2}) {
        const QByteArray content = pattern(size);
        const QString path = folder.write(QStringLiteral("f%1").arg(size), content);
        int questions = 0;
        const VerifiedFileContent verified = VerifiedFileContentReader::read(path, [&] {
            ++questions;
            return false;
        });
        EXPECT_EQ(verified.digest, QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
        EXPECT_EQ(verified.revision, VerifiedFileContent::Revision::read(path));
        // One question per chunk, rounded up, plus one: size 0 gives 1, chunk gives 2, chunk + 1
        // gives 3, and three and a half chunks give 4 + 1 = 5.
        EXPECT_EQ(questions, (size + chunk - 1) / chunk + 1) << size;
    }
    // f0 was written empty, so this compares the reader's digest with a fixed lowercase hex text
    // as well as with QCryptographicHash.
    EXPECT_EQ(VerifiedFileContentReader::read(folder.filePath(QStringLiteral("f0"))).digest,
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}

// Each change is made between two chunks, while the file is open and half hashed.
TEST(VerifiedFileContentReader, NoticesAFileChangedWhileItIsHashed)
{
    // Each entry alters the file in one way the reader must notice: it grows, shrinks, changes
    // bytes with the old modification time put back, changes mode, or has its path moved to a new
    // file.
    const std::vector<std::pair<const char *, std::function<void(const QString &)>>> changes {
        {"append", [](const QString &path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write("more");
         }},
        {"truncate", [](const QString &path) { ASSERT_TRUE(QFile::resize(path, chunk)); }},
        {"rewrite with the old modification time", [](const QString &path) {
             struct stat status {};
             ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.seek(10);
             file.write("XXXX");
             file.close();
             // utimensat puts back the old access and modification times, so only the bytes and
             // the change time differ.
             const timespec times[2] = {status.st_atim, status.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
         }},
        {"permissions", [](const QString &path) { QFile::setPermissions(path, QFile::ReadOwner); }},
        {"replaced", [](const QString &path) {
             const QString other = path + QStringLiteral(".new");
             QFile::copy(path, other);
             ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
         }},
    };

    TemporaryFolder folder;
    for (const auto &[name, change] : changes) {
        // 2 * chunk + 5 bytes make three chunks, so a change at the second question comes after
        // the first chunk is hashed and before the rest.
        const QString path = folder.write(QString::fromLatin1(name), pattern(2 * chunk + 5));
        // Without this wait, a change within the same coarse clock tick could keep the old change
        // time, leaving a rewrite or permission change with no new stamp.
        waitUntilChangeTimeIsPast(path);
        const qsizetype descriptorsBefore = openDescriptorCount();
        int questions = 0;
        const QString message = extractionMessageOf([&] {
            VerifiedFileContentReader::read(path, [&] {
                if (++questions == 2)
                    change(path);
                return false;
            });
        });
        EXPECT_EQ(message.toStdString(), changedMessage().toStdString()) << name;
        // An equal count shows the descriptor was closed on the error path too.
        EXPECT_EQ(openDescriptorCount(), descriptorsBefore) << name;
    }
}

TEST(VerifiedFileContentReader, RefusesWhatIsNotARegularFileWithoutOpeningIt)
{
    TemporaryFolder folder;
    const QString target = folder.write(QStringLiteral("target"), "content");
    const QString link = folder.filePath(QStringLiteral("link"));
    const QString fifo = folder.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    // A symlink to a regular file, a FIFO, a directory and a character device all get the same
    // refusal; for the FIFO, an open for reading with no writer would block.
    for (const QString &path : {link, fifo, folder.path(), QStringLiteral("/dev/null")}) {
        EXPECT_EQ(extractionMessageOf([&] { VerifiedFileContentReader::read(path); }),
                  QStringLiteral("Duplicate verification requires a regular file"))
            << path.toStdString();
    }
}

TEST(VerifiedFileContentReader, PassesMissingAndUnreadableFilesOnAsPosixErrors)
{
    TemporaryFolder folder;
    EXPECT_EQ(thrownBy<PosixError>([&] { VerifiedFileContentReader::read(folder.filePath(QStringLiteral("missing"))); }).code(),
              ENOENT);
    // Root bypasses file permissions, so the EACCES check runs only for other users.
    if (::geteuid() != 0) {
        const QString locked = folder.write(QStringLiteral("locked"), "secret");
        QFile::setPermissions(locked, {});
        EXPECT_EQ(thrownBy<PosixError>([&] { VerifiedFileContentReader::read(locked); }).code(), EACCES);
    }
}

TEST(VerifiedFileContentReader, DefersBeforeReadingAndClosesTheFile)
{
    TemporaryFolder folder;
    const QString path = folder.write(QStringLiteral("a"), pattern(3 * chunk));
    const qsizetype descriptorsBefore = openDescriptorCount();
    int questions = 0;
    // Deferring at the first question stops before any chunk is read, and the equal descriptor
    // count shows the opened file was closed again.
    EXPECT_THROW(VerifiedFileContentReader::read(path, [&] { return ++questions == 1; }), OCRWorkDeferred);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);

    questions = 0;
    // With three chunks, deferring at the third question stops after two chunks, in the middle of
    // the file.
    EXPECT_THROW(VerifiedFileContentReader::read(path, [&] { return ++questions == 3; }), OCRWorkDeferred);
}

TEST(VerifiedFileContentReader, StopsWithinOneChunkOfCancellation)
{
    TemporaryFolder folder;
    const QString path = folder.write(QStringLiteral("a"), pattern(3 * chunk));
    CancellationSource source;
    // The scope makes the token the thread's current token, where the reader looks for
    // cancellation; it stays installed for the rest of the test.
    const CancellationTokenScope scope(source.token());
    int questions = 0;
    EXPECT_THROW(VerifiedFileContentReader::read(path, [&] {
        if (++questions == 2)
            source.cancel();
        return false;
    }), CancellationError);
    // The cancel made during the second question is seen before a third question is asked, so at
    // most one more chunk is read after it.
    EXPECT_EQ(questions, 2);

    questions = 0;
    // The token is still cancelled from above, so the reader throws before its first question, and
    // this callback, which would defer, is never called.
    EXPECT_THROW(VerifiedFileContentReader::read(path, [&] { return ++questions > 0; }), CancellationError);
    EXPECT_EQ(questions, 0);
}
