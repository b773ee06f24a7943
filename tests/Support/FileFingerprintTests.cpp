/*
 * Checks that FileFingerprint hashes a single file from its first and last 64 KiB plus its decimal
 * size, and hashes a package folder from sorted lines of each regular member's relative path, size
 * and modification time. It also checks that missing, unreadable and special files are refused,
 * that package limits and cancellation are enforced, and how LocalFileAvailability behaves on
 * Linux. The helpers build repeatable byte patterns and compute the expected digest on their own.
 * They also set modification times to the nanosecond and catch a thrown error so its code or
 * message can be compared. The PackageFingerprint fixture fills a "Report.pages" folder with
 * members whose dates are fixed, so every expected line can be written out exactly.
 */
#include "Model/ExtractionError.h"
#include "Model/PosixError.h"
#include "Support/CancellationError.h"
#include "Support/CancellationSource.h"
#include "Support/CancellationTokenScope.h"
#include "Support/FileFingerprint.h"
#include "Support/LocalFileAvailability.h"

#include "Common/TemporaryFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// QByteArray::toHex yields lower-case digits, so expected digests are compared as lower-case hex
// text.
QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// With i * 31 alone, the bytes would repeat every 256 positions (31 is odd). The slowly rising i /
// 251 term breaks that period, so blocks at different offsets do not hold the same bytes.
QByteArray pattern(qsizetype size, char seed = 0)
{
    // Leaving the bytes uninitialized is harmless here, because the loop writes every one of them.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 31 + i / 251);
    return bytes;
}

// The fingerprint computed from its definition: head, tail and the decimal size.
QString expectedFingerprint(const QByteArray &content)
{
    // A tail is added only when the content is longer than the edge. A 65536-byte file contributes
    // its head alone. A 65537-byte file contributes a tail that overlaps the head in 65535 bytes.
    // An empty file hashes just the text "0".
    const qsizetype edge = 65536;
    const QByteArray tail = content.size() > edge ? content.right(edge) : QByteArray();
    return sha256Hex(content.left(edge) + tail + QByteArray::number(content.size()));
}

void setModificationTime(const QString &path, qint64 seconds, long nanoseconds)
{
    // Access and modification times get the same value. AT_SYMLINK_NOFOLLOW makes the call date a
    // link itself rather than its target.
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

void link(const QString &target, const QString &path)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
}

// Returns the caught error so the caller can inspect its code or message. An exception of any
// other type passes through unchanged. If nothing is thrown, the std::runtime_error makes the test
// fail.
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

TEST(FileFingerprint, CoversHeadTailAndSize)
{
    TemporaryFolder folder;
    // The sizes probe the edge. 65536 has a head only. 65537 has a tail that overlaps the head. In
    // 131071 the head (0..65535) and tail (65535..131070) share one byte. 300000 leaves an
    // unhashed middle.
    for (const qsizetype size : {0, 1, 65536, 65537, 131071, 300000}) {
        const QByteArray content = pattern(size);
        const QString path = folder.write(QStringLiteral("f%1").arg(size), content);
        EXPECT_EQ(FileFingerprint::fingerprint(path), expectedFingerprint(content)) << size;
    }
    // An empty file has no head or tail, so only its decimal size "0" is hashed.
    EXPECT_EQ(FileFingerprint::fingerprint(folder.write(QStringLiteral("empty"), {})), sha256Hex("0"));
}

TEST(FileFingerprint, IgnoresTheMiddleButNotTheEdges)
{
    TemporaryFolder folder;
    const QByteArray content = pattern(300000);
    const QString original = FileFingerprint::fingerprint(folder.write(QStringLiteral("a"), content));

    // The head covers bytes 0..65535 and the tail covers 234464..299999, so byte 150000 lies in
    // the unhashed middle and flipping it must not change the digest.
    QByteArray middle = content;
    middle[150000] = char(~middle[150000]);
    EXPECT_EQ(FileFingerprint::fingerprint(folder.write(QStringLiteral("b"), middle)), original);

    QByteArray lastByte = content;
    // The last byte belongs to the tail, so flipping it must change the digest.
    lastByte[lastByte.size() - 1] = char(~lastByte.back());
    EXPECT_NE(FileFingerprint::fingerprint(folder.write(QStringLiteral("c"), lastByte)), original);
}

TEST(FileFingerprint, RefusesMissingFilesAndSpecialFilesWithoutBlocking)
{
    TemporaryFolder folder;
    EXPECT_EQ(thrownBy<PosixError>([&] { FileFingerprint::fingerprint(folder.filePath(QStringLiteral("missing"))); }).code(),
              ENOENT);

    // Opening a FIFO for reading without O_NONBLOCK waits for a writer, and none is ever opened.
    // The test would therefore hang rather than fail if the fingerprint opened it that way.
    const QString fifo = folder.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_THROW(FileFingerprint::fingerprint(fifo), ExtractionError);
    // /dev/null is a character device, not a regular file, so it is refused just like the FIFO.
    EXPECT_THROW(FileFingerprint::fingerprint(QStringLiteral("/dev/null")), ExtractionError);

    // Root ignores permission bits, so the EACCES check runs only for other users.
    if (::geteuid() != 0) {
        const QString locked = folder.write(QStringLiteral("locked"), "secret");
        // An empty permission set clears every read, write and execute bit.
        QFile::setPermissions(locked, {});
        EXPECT_EQ(thrownBy<PosixError>([&] { FileFingerprint::fingerprint(locked); }).code(), EACCES);
    }
}

TEST(FileFingerprint, OnLinuxNoFileIsOnlineOnly)
{
    TemporaryFolder folder;
    const QString path = folder.write(QStringLiteral("a"), "x");
    // On Linux even a path that does not exist is reported as not online-only, and
    // requireDownloaded does not throw for a real file.
    EXPECT_FALSE(LocalFileAvailability::isOnlineOnly(path));
    EXPECT_FALSE(LocalFileAvailability::isOnlineOnly(folder.filePath(QStringLiteral("missing"))));
    EXPECT_NO_THROW(LocalFileAvailability::requireDownloaded(path));
    EXPECT_EQ(LocalFileAvailability::OnlineOnlyFileError().message(),
              QStringLiteral("File is online-only. Make it available offline in File Manager, then reindex."));
}

// The fixture builds members of "Report.pages" inside one TemporaryFolder, which is removed with
// the fixture.
class PackageFingerprint : public ::testing::Test {
protected:
    QString package() const { return m_folder.filePath(QStringLiteral("Report.pages")); }
    QString member(const QString &relativePath, const QByteArray &content, qint64 seconds, long nanoseconds)
    {
        const QString path = m_folder.write(QStringLiteral("Report.pages") + relativePath, content);
        setModificationTime(path, seconds, nanoseconds);
        return path;
    }
    void makePackage()
    {
        // Three members with distinct sizes (6, 70000 and 1 bytes) and dates. The PNG member is
        // the newest, at 1700000123.25 seconds.
        member(QStringLiteral("/Index.xml"), "<doc/>", 1'700'000'000, 0);
        member(QStringLiteral("/Data/image1.png"), pattern(70000), 1'700'000'123, 250'000'000);
        member(QStringLiteral("/.hidden"), "h", 1'600'000'000, 500'000'000);
    }

    TemporaryFolder m_folder;
};

TEST_F(PackageFingerprint, HashesSortedLinesOfRelativePathSizeAndTime)
{
    makePackage();
    const FileFingerprint::PackageMetadata metadata = FileFingerprint::packageMetadata(package());

    // The size is the sum of the member sizes: 6 bytes of "<doc/>", 70000 pattern bytes and the
    // 1-byte ".hidden".
    EXPECT_EQ(metadata.size, 6 + 70000 + 1);
    // modifiedAt is the latest member time: 1700000123 s plus 250000000 ns gives 1700000123.25.
    EXPECT_EQ(metadata.modifiedAt, 1'700'000'123.25);
    // Lines have the form path:size:seconds, sorted by relative path with a leading slash. '.'
    // sorts before 'D', which sorts before 'I'. The lines are joined by newlines with none after
    // the last, and a whole second still shows ".0".
    EXPECT_EQ(metadata.fingerprint,
              sha256Hex("/.hidden:1:1600000000.5\n"
                        "/Data/image1.png:70000:1700000123.25\n"
                        "/Index.xml:6:1700000000.0"));
    // For a folder, the plain fingerprint call yields the package fingerprint.
    EXPECT_EQ(FileFingerprint::fingerprint(package()), metadata.fingerprint);
    // A trailing slash on the package path must not change the relative paths that are hashed.
    EXPECT_EQ(FileFingerprint::packageMetadata(package() + QLatin1Char('/')).fingerprint, metadata.fingerprint);
}

TEST_F(PackageFingerprint, LinksAndSpecialFilesContributeNothing)
{
    makePackage();
    const QString before = FileFingerprint::packageMetadata(package()).fingerprint;

    // The links point at a file and at a folder that lie outside the package and hold data.
    // Following either one would add lines, so an unchanged digest shows that links, the FIFO and
    // empty folders are skipped.
    const QString outside = m_folder.write(QStringLiteral("outside/big.bin"), pattern(1000));
    link(outside, package() + QStringLiteral("/file-link"));
    link(QFileInfo(outside).absolutePath(), package() + QStringLiteral("/Data/folder-link"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(package() + QStringLiteral("/pipe")).constData(), 0600), 0);
    QDir(package()).mkpath(QStringLiteral("Empty/Nested"));

    EXPECT_EQ(FileFingerprint::packageMetadata(package()).fingerprint, before);
}

TEST_F(PackageFingerprint, ChangesWhenAMemberIsRenamedResizedOrTouched)
{
    makePackage();
    const QString before = FileFingerprint::packageMetadata(package()).fingerprint;

    // A rename changes only the path in one line, yet that is enough to change the digest.
    ASSERT_TRUE(QFile::rename(package() + QStringLiteral("/Index.xml"), package() + QStringLiteral("/Main.xml")));
    const QString renamed = FileFingerprint::packageMetadata(package()).fingerprint;
    EXPECT_NE(renamed, before);

    // Only the time moves here, by 1000 ns. The expected change means the time text must resolve a
    // microsecond.
    setModificationTime(package() + QStringLiteral("/Main.xml"), 1'700'000'000, 1000);
    EXPECT_NE(FileFingerprint::packageMetadata(package()).fingerprint, renamed);
}

TEST_F(PackageFingerprint, EmptyPackageHasNoSizeTheDistantPastAndTheEmptyDigest)
{
    // A package that holds folders but no files has no members. Its digest is therefore SHA-256 of
    // empty input.
    QDir().mkpath(package() + QStringLiteral("/Only/Folders"));
    const FileFingerprint::PackageMetadata metadata = FileFingerprint::packageMetadata(package());
    EXPECT_EQ(metadata.size, 0);
    EXPECT_EQ(metadata.modifiedAt, FileFingerprint::distantPast);
    EXPECT_EQ(metadata.fingerprint, sha256Hex({}));
}

TEST_F(PackageFingerprint, AcceptsTenThousandFilesAndFiveHundredMebibytesButNoMore)
{
    const QString limitsMessage = QStringLiteral("Document package exceeds extraction limits");
    // 10000 empty members are accepted. The 10001st must raise the limits error.
    for (int i = 0; i < 10000; ++i)
        m_folder.write(QStringLiteral("Report.pages/f%1").arg(i), {});
    EXPECT_NO_THROW(FileFingerprint::packageMetadata(package()));
    m_folder.write(QStringLiteral("Report.pages/one-more"), {});
    EXPECT_EQ(thrownBy<ExtractionError>([&] { FileFingerprint::packageMetadata(package()); }).message(), limitsMessage);

    // Sparse files: the size counts, no disk space is used.
    const QString large = m_folder.filePath(QStringLiteral("Large.pages"));
    // Resizing an empty file makes it sparse: its logical size grows without disk use. Exactly
    // 524288000 bytes pass, and one byte more fails, so the limit applies to logical size and is
    // inclusive.
    const QString member = m_folder.write(QStringLiteral("Large.pages/data.bin"), {});
    ASSERT_TRUE(QFile::resize(member, 500LL * 1024 * 1024));
    EXPECT_EQ(FileFingerprint::packageMetadata(large).size, 500LL * 1024 * 1024);
    ASSERT_TRUE(QFile::resize(member, 500LL * 1024 * 1024 + 1));
    EXPECT_EQ(thrownBy<ExtractionError>([&] { FileFingerprint::packageMetadata(large); }).message(), limitsMessage);
}

TEST_F(PackageFingerprint, ReportsUnreadablePackagesAndFolders)
{
    // makePackage has not run yet, so the package folder does not exist.
    EXPECT_EQ(thrownBy<ExtractionError>([&] { FileFingerprint::packageMetadata(package()); }).message(),
              QStringLiteral("Could not read document package"));

    if (::geteuid() != 0) {
        makePackage();
        const QString data = package() + QStringLiteral("/Data");
        // With the Data folder unreadable, the walk reports the underlying EACCES rather than the
        // generic package error.
        QFile::setPermissions(data, {});
        EXPECT_EQ(thrownBy<PosixError>([&] { FileFingerprint::packageMetadata(package()); }).code(), EACCES);
        // Restoring the bits lets TemporaryFolder delete the folder afterwards.
        QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

TEST_F(PackageFingerprint, StopsWhenTheCallerIsCancelled)
{
    makePackage();
    // The token is cancelled before the call. With it in scope, the walk throws instead of
    // returning metadata.
    CancellationSource source;
    source.cancel();
    const CancellationTokenScope scope(source.token());
    EXPECT_THROW(FileFingerprint::packageMetadata(package()), CancellationError);
}
