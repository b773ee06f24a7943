/*
 * Tests FileSystemScanner against real files built in a temporary folder. They cover which files a
 * walk finds and in what order, how each file is described, and which locations shouldIndex
 * accepts for each mode and exclusion list. They also cover how cancellation, unreadable or
 * overlong folders, symbolic links, FIFOs and names that are not UTF-8 are reported. The fixture
 * records every error callback and log line the scanner emits. A planted probe name that produces
 * no log line therefore shows a folder was never listed, and the error list shows a folder was
 * reported exactly once. Cleanup empties the folder by raw bytes and descriptors, because tests
 * leave names, depths and permissions that QDir cannot handle.
 */
#include "Indexing/FileSystemScanner.h"

#include "Model/IndexRoot.h"
#include "Model/MaroviError.h"
#include "Model/PosixError.h"
#include "Model/QtPrinters.h"
#include "Support/CancellationSource.h"
#include "Support/CancellationTokenScope.h"
#include "Support/FileFingerprint.h"

#include "Common/TemporaryFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

QByteArray native(const QString &path)
{
    // Turns a path into the bytes the system calls take, using the same encoding the scanner's
    // QFile-based paths use.
    return QFile::encodeName(path);
}

// Empties the folder open at descriptor, name by name as bytes: QDir can neither name
// entries whose names are not UTF-8 nor reach paths longer than the system allows.
void removeContents(int folder)
{
    // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
    // passed and the caller's descriptor stays open.
    DIR *listing = ::fdopendir(::dup(folder));
    ASSERT_NE(listing, nullptr);
    // Names are gathered in full before anything is removed, so the listing is never read while
    // entries disappear from it.
    std::vector<QByteArray> names;
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(listing);
    for (const QByteArray &name : names) {
        struct stat status {};
        // AT_SYMLINK_NOFOLLOW makes a link count as a link, so the link itself is removed, never
        // its target's folder.
        ASSERT_EQ(::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW), 0);
        if (S_ISDIR(status.st_mode)) {
            ::fchmodat(folder, name.constData(), 0700, 0);
            const int child = ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            ASSERT_GE(child, 0);
            // Recursing by descriptor never builds a full path, so folders deeper than the
            // system's path limit are still emptied.
            removeContents(child);
            ::close(child);
        }
        // Folders are emptied first, so AT_REMOVEDIR can remove them.
        EXPECT_EQ(::unlinkat(folder, name.constData(), S_ISDIR(status.st_mode) ? AT_REMOVEDIR : 0), 0);
    }
}

// Takes away this thread's power to read past permission bits, which a test run as
// root (as in CI) otherwise has. Capabilities belong to a thread, so the rest of the
// process keeps its own.
bool dropPermissionOverrides()
{
    // Version 3 works on two 32-bit data words per capability set; pid 0 means the calling thread.
    __user_cap_header_struct header {.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
    __user_cap_data_struct data[2] {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
        data[capability / 32].effective &= ~(1u << (capability % 32));
    // False when either call fails; the test that uses this then skips rather than passing for the
    // wrong reason.
    return ::syscall(SYS_capset, &header, data) == 0;
}

void setModificationTime(const QByteArray &path, qint64 seconds, long nanoseconds)
{
    // Access and modification times are both set to the same instant; the tests compare only the
    // modification time.
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

IndexRoot rootAt(const QString &path, IndexingMode mode = IndexingMode::folder)
{
    IndexRoot root;
    // A fresh identifier on each call; the tests compare roots only through their paths.
    root.id = QUuid::createUuid();
    root.path = path;
    root.mode = mode;
    return root;
}

QSet<QString> extensions(std::initializer_list<const char *> names)
{
    QSet<QString> set;
    for (const char *name : names)
        set.insert(QString::fromLatin1(name));
    return set;
}

class FileSystemScannerTest : public ::testing::Test {
protected:
    // Runs before m_folder is destroyed, so every file and folder is already gone by then; a
    // folder that cannot be opened is left alone.
    ~FileSystemScannerTest() override
    {
        const int folder = ::open(native(m_folder.path()).constData(), O_RDONLY | O_DIRECTORY);
        if (folder >= 0) {
            removeContents(folder);
            ::close(folder);
        }
    }

    QString path(const QString &relative = {}) const
    {
        // An empty relative path names the folder itself, which the tests use as the root.
        return relative.isEmpty() ? m_folder.path() : m_folder.filePath(relative);
    }
    QString write(const QString &relative, const QByteArray &content = "x") const
    {
        return m_folder.write(relative, content);
    }
    QString makeFolder(const QString &relative) const
    {
        EXPECT_TRUE(QDir().mkpath(path(relative)));
        return path(relative);
    }
    // An empty file named by raw bytes below the folder.
    void writeRaw(const QByteArray &relative) const
    {
        // The bytes are appended without encoding so names that are not UTF-8 reach the disk as
        // written; O_EXCL makes a name made twice fail the assertion.
        const int file = ::open((native(path()) + '/' + relative).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(file, 0) << relative.toStdString();
        ::close(file);
    }
    // A name no walk may meet without writing a log line: it shows that a folder was
    // never listed.
    void plantProbe(const QString &relativeFolder) const
    {
        makeFolder(relativeFolder);
        // The byte 0xff makes the name invalid UTF-8, so listing this folder always writes the
        // skipped-names log line.
        writeRaw(native(relativeFolder) + "/probe\xff.txt");
    }

    FileSystemScanner scanner(QSet<QString> supported, ScanExclusions exclusions = {})
    {
        // The callbacks capture the fixture, so a scanner made here must not outlive the test.
        return FileSystemScanner(
            std::move(supported),
            [this](const QUrl &url, const MaroviError &error) { m_errors.append({url, error.message()}); },
            [this](const QString &line) { m_logLines.append(line); }, std::move(exclusions));
    }

    // The found files' paths below the folder.
    QStringList found(const FileDiscoveryResult &result) const
    {
        QStringList paths;
        for (const DiscoveredFile &file : result.files)
            paths.append(QDir(path()).relativeFilePath(file.url.toLocalFile()));
        return paths;
    }

    FileDiscoveryResult walk(const FileSystemScanner &scanner, IndexingMode mode = IndexingMode::folder) const
    {
        // Walks from the root itself, with the root's path and the starting URL both at the
        // folder.
        return scanner.discoverFiles(rootAt(path(), mode), QUrl::fromLocalFile(path()));
    }

    TemporaryFolder m_folder;
    QList<std::pair<QUrl, QString>> m_errors;
    QStringList m_logLines;
};

} // namespace

TEST_F(FileSystemScannerTest, ExcludedFoldersAndHiddenEntriesAreNeitherIndexedNorEntered)
{
    write(QStringLiteral("project/node_modules/lib/a.txt"));
    write(QStringLiteral("project/.git/config.txt"));
    write(QStringLiteral("project/notes.txt"));
    write(QStringLiteral(".hidden.txt"));
    plantProbe(QStringLiteral("project/node_modules/lib"));
    plantProbe(QStringLiteral("project/.git"));
    // __pycache__ holds only a probe, so nothing but the log would show that it had been entered.
    plantProbe(QStringLiteral("project/__pycache__"));

    const FileDiscoveryResult result = walk(scanner(extensions({"txt"})));

    EXPECT_EQ(found(result), QStringList {QStringLiteral("project/notes.txt")});
    EXPECT_FALSE(result.encounteredErrors);
    EXPECT_TRUE(result.unreadablePaths.isEmpty());
    // No log line means none of the three probes was listed, so no excluded folder was entered.
    EXPECT_TRUE(m_logLines.isEmpty()) << m_logLines.join(u'\n').toStdString();
}

TEST_F(FileSystemScannerTest, NamesAreMatchedExactlyAndOnlyBelowTheStartingFolder)
{
    // The root's own folder is named like an excluded one.
    write(QStringLiteral("build/dist.pdf"));
    write(QStringLiteral("build/Dist/a.pdf"));
    write(QStringLiteral("build/Vendor/b.pdf"));
    // Only the lowercase names are excluded: vendor and the nested build are skipped, while Vendor
    // and Dist are walked. The root, named build itself, is still walked.
    write(QStringLiteral("build/vendor/c.pdf"));
    write(QStringLiteral("build/sub/build/d.pdf"));
    write(QStringLiteral("build/Tool.app/e.pdf"));

    const QString rootPath = path(QStringLiteral("build"));
    const FileDiscoveryResult result =
        scanner(extensions({"pdf"})).discoverFiles(rootAt(rootPath), QUrl::fromLocalFile(rootPath));

    // Folders with other extensions are ordinary folders; entries of a folder come in byte
    // order of their names, each folder before its contents.
    EXPECT_EQ(found(result), (QStringList {QStringLiteral("build/Dist/a.pdf"), QStringLiteral("build/Tool.app/e.pdf"),
                                           QStringLiteral("build/Vendor/b.pdf"), QStringLiteral("build/dist.pdf")}));
    // Byte order puts uppercase first: "Dist" < "Tool.app" < "Vendor" < "dist.pdf".
    EXPECT_FALSE(result.encounteredErrors);
}

TEST_F(FileSystemScannerTest, DescribesEachFileFromItsOwnStatus)
{
    const QString scan = write(QStringLiteral("sub/SCAN.PDF"), "12345");
    // 250,000,000 nanoseconds is a quarter second, so the expected time is 1700000000.25.
    setModificationTime(native(scan), 1700000000, 250000000);
    // The trailing slash shows that rootPath is copied from the root as given, not cleaned up.
    const IndexRoot root = rootAt(path() + u'/');

    const FileDiscoveryResult result = scanner(extensions({"pdf"})).discoverFiles(root, QUrl::fromLocalFile(path()));

    ASSERT_EQ(result.files.size(), 1);
    const DiscoveredFile &file = result.files.first();
    EXPECT_EQ(file.url, QUrl::fromLocalFile(scan));
    EXPECT_EQ(file.rootPath, root.path);
    EXPECT_EQ(file.fileName, QStringLiteral("SCAN.PDF"));
    // The type is the extension in upper case, whatever case the file's name uses.
    EXPECT_EQ(file.fileType, QStringLiteral("PDF"));
    EXPECT_EQ(file.size, 5);
    EXPECT_EQ(file.modifiedAt, 1700000000.25);

    struct stat status {};
    ASSERT_EQ(::stat(native(scan).constData(), &status), 0);
    // The file identifier is the inode number in decimal.
    EXPECT_EQ(file.fileIdentifier, QString::number(status.st_ino));
    struct statfs volume {};
    ASSERT_EQ(::statfs(native(scan).constData(), &volume), 0);
    const QByteArray fsid(reinterpret_cast<const char *>(&volume.f_fsid), sizeof volume.f_fsid);
    // The volume identifier is the raw bytes of f_fsid in lowercase hex.
    EXPECT_EQ(file.volumeIdentifier, QString::fromLatin1(fsid.toHex()));

    // One file asked for alone is described the same way, under the URL as given.
    const QUrl given = QUrl::fromLocalFile(path(QStringLiteral("sub/./SCAN.PDF")));
    DiscoveredFile expected = file;
    expected.url = given;
    // The ./ in the given URL is kept, so a single file is described under exactly the URL the
    // caller passed.
    EXPECT_EQ(scanner(extensions({"pdf"})).makeDiscoveredFile(given, root), expected);
}

TEST_F(FileSystemScannerTest, DocumentPackagesAreOneFileAndNeverEntered)
{
    write(QStringLiteral("Report.pages/Index.xml"), "abc");
    write(QStringLiteral("Report.pages/Data/inner.txt"), "defg");
    plantProbe(QStringLiteral("Report.pages/Data"));
    setModificationTime(native(path(QStringLiteral("Report.pages/Index.xml"))), 1600000000, 0);
    // The probe is made older than inner.txt, so the package's time can come only from its newest
    // content.
    setModificationTime(native(path(QStringLiteral("Report.pages/Data"))) + "/probe\xff.txt", 1600000000, 0);
    setModificationTime(native(path(QStringLiteral("Report.pages/Data/inner.txt"))), 1650000000, 500000000);
    // Notes.RTFD is not returned, as rtfd is not in the supported set, yet TXT.txt inside it is
    // not found and its probe logs nothing: the package is skipped whole.
    write(QStringLiteral("Notes.RTFD/TXT.txt"));
    plantProbe(QStringLiteral("Notes.RTFD"));
    makeFolder(QStringLiteral("Empty.pages"));

    const FileSystemScanner pagesScanner = scanner(extensions({"pages", "txt"}));
    const FileDiscoveryResult result = walk(pagesScanner);

    EXPECT_EQ(found(result), (QStringList {QStringLiteral("Empty.pages"), QStringLiteral("Report.pages")}));
    ASSERT_EQ(result.files.size(), 2);
    const DiscoveredFile &empty = result.files.at(0);
    EXPECT_EQ(empty.size, 0);
    EXPECT_EQ(empty.modifiedAt, FileFingerprint::distantPast);
    const DiscoveredFile &report = result.files.at(1);
    EXPECT_EQ(report.fileType, QStringLiteral("PAGES"));
    // The package's size is the sum of its files: 3 bytes of Index.xml, 4 of inner.txt and 0 of
    // the empty probe make 7.
    EXPECT_EQ(report.size, 7);
    // The newest content, inner.txt at 1650000000.5, gives the package's time, even though
    // Index.xml has a type that is not supported.
    EXPECT_EQ(report.modifiedAt, 1650000000.5);
    EXPECT_FALSE(result.encounteredErrors);
    EXPECT_TRUE(m_logLines.isEmpty());

    // With pages not supported, the packages are neither returned nor entered; an empty log shows
    // their probes were never listed.
    EXPECT_TRUE(found(walk(scanner(extensions({"txt"})))).isEmpty());
    EXPECT_TRUE(m_logLines.isEmpty());
}

TEST_F(FileSystemScannerTest, WholeComputerRootsLeaveOutTheWholeDiskPrefixes)
{
    write(QStringLiteral("proc/1/status.txt"));
    write(QStringLiteral("procfs/a.txt"));
    write(QStringLiteral("usr/share/doc/b.txt"));
    write(QStringLiteral("home/x/Documents/a.pdf"));
    write(QStringLiteral("home/x/.local/share/Veltora/index.txt"));
    write(QStringLiteral("home/x/Data/c.txt"));
    // In entireMac mode usr is a whole-disk prefix, so this probe must stay silent there; in
    // folder mode it is listed and gives the one log line.
    plantProbe(QStringLiteral("usr/share"));
    plantProbe(QStringLiteral("home/x/Data/OCRCheckpoints"));
    const QString dataFolder = path(QStringLiteral("home/x/Data"));
    const ScanExclusions exclusions {
        .wholeDiskPrefixes = {path(QStringLiteral("proc")), path(QStringLiteral("usr")), dataFolder},
        .dataDirectory = dataFolder,
    };

    const FileDiscoveryResult wholeComputer =
        walk(scanner(extensions({"pdf", "txt"}), exclusions), IndexingMode::entireMac);
    EXPECT_EQ(found(wholeComputer),
              (QStringList {QStringLiteral("home/x/Documents/a.pdf"), QStringLiteral("procfs/a.txt")}));
    EXPECT_FALSE(wholeComputer.encounteredErrors);
    EXPECT_TRUE(m_logLines.isEmpty());

    // A folder root is walked whole, but for the data folder, which no root indexes.
    const FileDiscoveryResult folder = walk(scanner(extensions({"pdf", "txt"}), exclusions));
    EXPECT_EQ(found(folder),
              (QStringList {QStringLiteral("home/x/Documents/a.pdf"), QStringLiteral("proc/1/status.txt"),
                            QStringLiteral("procfs/a.txt"), QStringLiteral("usr/share/doc/b.txt")}));
    // The only line comes from usr/share; the data folder's probe stays silent, because the data
    // folder is skipped in folder mode too.
    ASSERT_EQ(m_logLines.size(), 1);
    EXPECT_EQ(m_logLines.first(), QStringLiteral("Skipped items in %1 whose names are not valid UTF-8")
                                      .arg(path(QStringLiteral("usr/share"))));
}

TEST(FileSystemScanner, StandardExclusionsLeaveOutTheSystemFoldersOfTheWholeComputer)
{
    const QString dataFolder = QStringLiteral("/home/x/.local/share/Veltora");
    const ScanExclusions exclusions = ScanExclusions::standard(dataFolder);
    EXPECT_EQ(exclusions.dataDirectory, dataFolder);
    // The data folder is added as the last whole-disk prefix.
    EXPECT_EQ(exclusions.wholeDiskPrefixes.last(), dataFolder);

    const FileSystemScanner scanner(extensions({"pdf"}), {}, {}, exclusions);
    const IndexRoot computer = rootAt(QStringLiteral("/"), IndexingMode::entireMac);
    const IndexRoot home = rootAt(QStringLiteral("/home/x"));
    const struct {
        const char *path;
        bool wholeComputer;
        bool homeFolder;
    } cases[] = {
        {"/proc/1/cmdline", false, false},
        {"/sys/class/a.pdf", false, false},
        {"/dev/sda", false, false},
        {"/run/media/x/Disk/a.pdf", false, false},
        {"/boot/a.pdf", false, false},
        {"/usr/share/doc/a.pdf", false, false},
        {"/var/lib/dpkg/a.pdf", false, false},
        {"/snap/core/a.pdf", false, false},
        {"/lost+found/a.pdf", false, false},
        {"/media/x/Disk/a.pdf", false, false},
        {"/var/mail/a.pdf", true, false},
        {"/usrlocal/a.pdf", true, false},
        {"/home/x/Documents/a.pdf", true, true},
        {"/home/x/.local/share/Veltora/OCRCheckpoints/a.pdf", false, false},
        {"/home/x/../x/Documents/a.pdf", true, true},
        {"/", true, false},
    };
    for (const auto &test : cases) {
        const QUrl url = QUrl::fromLocalFile(QString::fromUtf8(test.path));
        EXPECT_EQ(scanner.shouldIndex(url, computer), test.wholeComputer) << test.path;
        EXPECT_EQ(scanner.shouldIndex(url, home), test.homeFolder) << test.path;
    }
}

// What the file-event monitor leaves unwatched in a root of each mode.
TEST(FileSystemScanner, EachModeLeavesOutItsPlacesAndTheDataFolderAlways)
{
    const ScanExclusions standard = ScanExclusions::standard(QStringLiteral("/home/x/Data"));
    EXPECT_EQ(standard.placesLeftOut(IndexingMode::folder), QStringList {QStringLiteral("/home/x/Data")});
    // In entireMac mode the standard prefixes already end with the data folder, so nothing is
    // added.
    EXPECT_EQ(standard.placesLeftOut(IndexingMode::entireMac), standard.wholeDiskPrefixes);

    const ScanExclusions own {.wholeDiskPrefixes = {QStringLiteral("/proc")}, .dataDirectory = QStringLiteral("/d")};
    // A data folder that is not already among the prefixes is appended after them.
    EXPECT_EQ(own.placesLeftOut(IndexingMode::entireMac), (QStringList {QStringLiteral("/proc"), QStringLiteral("/d")}));
    // With no prefixes and no data folder, nothing is left out.
    EXPECT_TRUE(ScanExclusions {}.placesLeftOut(IndexingMode::folder).isEmpty());
}

TEST_F(FileSystemScannerTest, ShouldIndexChecksTheLocationRules)
{
    write(QStringLiteral("Docs/Report.pages/Data/x.txt"));
    write(QStringLiteral("Docs/a/b.pdf"));
    write(QStringLiteral(".hidden/Docs/a.pdf"));
    const QString docs = path(QStringLiteral("Docs"));
    const QString dataFolder = path(QStringLiteral("Docs/Data"));
    const ScanExclusions exclusions {
        .wholeDiskPrefixes = {path(QStringLiteral("Docs/usr"))},
        .dataDirectory = dataFolder,
    };
    const FileSystemScanner withPages = scanner(extensions({"pages", "pdf", "txt"}), exclusions);
    const FileSystemScanner withoutPages = scanner(extensions({"pdf", "txt"}), exclusions);
    const struct {
        QString root;
        IndexingMode mode;
        QString path;
        bool withPages;
        bool withoutPages;
    } cases[] = {
        {docs, IndexingMode::folder, docs, true, true},
        {docs, IndexingMode::folder, docs + u'/', true, true},
        {docs, IndexingMode::folder, docs + QStringLiteral("2/a.pdf"), false, false},
        {docs, IndexingMode::folder, docs + QStringLiteral("/.hidden/a.pdf"), false, false},
        {docs, IndexingMode::folder, docs + QStringLiteral("/a/../b.pdf"), true, true},
        {docs, IndexingMode::folder, docs + QStringLiteral("/../Other/b.pdf"), false, false},
        {docs, IndexingMode::folder, docs + QStringLiteral("/Report.pages/Data/x.txt"), false, false},
        {docs, IndexingMode::folder, docs + QStringLiteral("/Report.pages"), true, false},
        {docs, IndexingMode::folder, docs + QStringLiteral("/node_modules/a.pdf"), false, false},
        {docs, IndexingMode::folder, docs + QStringLiteral("/a/dist"), false, false},
        {docs, IndexingMode::folder, docs + QStringLiteral("/Dist/deleted.pdf"), true, true},
        {docs, IndexingMode::folder, dataFolder + QStringLiteral("/index.pdf"), false, false},
        {docs, IndexingMode::folder, docs + QStringLiteral("/usr/a.pdf"), true, true},
        {docs, IndexingMode::entireMac, docs + QStringLiteral("/usr/a.pdf"), false, false},
        {docs, IndexingMode::entireMac, docs + QStringLiteral("/usrlocal/a.pdf"), true, true},
        // A root's own ancestors are not judged.
        {path(QStringLiteral(".hidden/Docs")), IndexingMode::folder, path(QStringLiteral(".hidden/Docs/a.pdf")), true,
         true},
    };
    for (const auto &test : cases) {
        const IndexRoot root = rootAt(test.root, test.mode);
        const QUrl url = QUrl::fromLocalFile(test.path);
        EXPECT_EQ(withPages.shouldIndex(url, root), test.withPages) << test.path.toStdString();
        EXPECT_EQ(withoutPages.shouldIndex(url, root), test.withoutPages) << test.path.toStdString();
    }
    // A URL that is not a local file is never indexed.
    EXPECT_FALSE(withPages.shouldIndex(QUrl(QStringLiteral("https://example.com/Docs/a.pdf")), rootAt(docs)));
}

TEST(FileSystemScanner, EncodesResourceIdentifiers)
{
    EXPECT_EQ(FileSystemScanner::encodeResourceIdentifier(qint64(42)), QStringLiteral("42"));
    EXPECT_EQ(FileSystemScanner::encodeResourceIdentifier(qint64(-7)), QStringLiteral("-7"));
    // Bytes become lowercase hex, two digits per byte, so 0x0a gives "0a" and 0xff gives "ff".
    EXPECT_EQ(FileSystemScanner::encodeResourceIdentifier(QByteArrayView("\x0a\xff", 2)), QStringLiteral("0aff"));
    // An empty identifier encodes to an empty string.
    EXPECT_EQ(FileSystemScanner::encodeResourceIdentifier(QByteArrayView()), QString());
}

TEST_F(FileSystemScannerTest, CancellingStopsTheWalkAndNamesTheStartingFolder)
{
    write(QStringLiteral("a/1.txt"));
    // This name is invalid UTF-8, so the log line for folder a is what fires the cancellation.
    writeRaw("a/2\xff");
    write(QStringLiteral("b.txt"));
    write(QStringLiteral("c/d.txt"));
    CancellationSource source;
    const FileSystemScanner cancelling(
        extensions({"txt"}), {}, [&](const QString &) { source.cancel(); }, ScanExclusions {});

    const CancellationTokenScope scope(source.token());
    const FileDiscoveryResult result = walk(cancelling);

    // a/1.txt was found before cancellation; b.txt and c are never reached.
    EXPECT_EQ(found(result), QStringList {QStringLiteral("a/1.txt")});
    EXPECT_TRUE(result.encounteredErrors);
    // A cancelled walk names its starting folder as unreadable, so the folder is not taken as
    // fully seen.
    EXPECT_EQ(result.unreadablePaths, QStringList {path()});

    // The scope still makes the cancelled token current on this thread, so a new walk stops before
    // finding anything.
    const FileDiscoveryResult cancelledBefore = walk(scanner(extensions({"txt"})));
    EXPECT_TRUE(cancelledBefore.files.isEmpty());
    EXPECT_TRUE(cancelledBefore.encounteredErrors);
    EXPECT_EQ(cancelledBefore.unreadablePaths, QStringList {path()});
}

TEST_F(FileSystemScannerTest, AnUnreadableFolderIsReportedOnceAndTheWalkGoesOn)
{
    write(QStringLiteral("a.txt"));
    write(QStringLiteral("locked/inner.txt"));
    write(QStringLiteral("z.txt"));
    const QString locked = path(QStringLiteral("locked"));
    // Mode 0 takes away the listing permission, which is all that makes this folder unreadable.
    ASSERT_EQ(::chmod(native(locked).constData(), 0), 0);

    // On a thread of its own, which may lose the power to ignore permissions that root has.
    const FileSystemScanner walker = scanner(extensions({"txt"}));
    bool dropped = false;
    FileDiscoveryResult result;
    std::thread([&] {
        dropped = dropPermissionOverrides();
        if (dropped)
            result = walk(walker);
    }).join();
    // The skip comes after join, because GTEST_SKIP has to run on the test's own thread.
    if (!dropped)
        GTEST_SKIP() << "this thread cannot give up its permission overrides";

    // Files on both sides of the locked folder are found, so the walk goes on past it.
    EXPECT_EQ(found(result), (QStringList {QStringLiteral("a.txt"), QStringLiteral("z.txt")}));
    EXPECT_TRUE(result.encounteredErrors);
    EXPECT_EQ(result.unreadablePaths, QStringList {locked});
    // One error for the folder, under its own URL, and none for the file inside it.
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_EQ(m_errors.first().first, QUrl::fromLocalFile(locked));
    EXPECT_EQ(m_errors.first().second, PosixError::fromErrno(EACCES).message());
}

TEST_F(FileSystemScannerTest, SymbolicLinksAreNeitherIndexedNorFollowed)
{
    const QString real = write(QStringLiteral("a.txt"));
    write(QStringLiteral("elsewhere/b.txt"));
    const auto link = [&](const char *target, const QString &name) {
        ASSERT_EQ(::symlink(target, native(path(name)).constData()), 0);
    };
    link("a.txt", QStringLiteral("link.txt"));
    // Links that point at themselves, at each other, at the parent and at the folder itself would
    // all loop if followed.
    link("loop.txt", QStringLiteral("loop.txt"));
    link("ping.txt", QStringLiteral("pong.txt"));
    link("pong.txt", QStringLiteral("ping.txt"));
    link("..", QStringLiteral("up"));
    link(".", QStringLiteral("self"));
    link(native(path(QStringLiteral("elsewhere"))).constData(), QStringLiteral("shortcut"));

    const FileSystemScanner linkScanner = scanner(extensions({"txt"}));
    const FileDiscoveryResult result =
        linkScanner.discoverFiles(rootAt(path()), QUrl::fromLocalFile(path()));

    // No link shows up: link.txt is not a second a.txt, and the up, self and shortcut links are
    // not entered.
    EXPECT_EQ(found(result), (QStringList {QStringLiteral("a.txt"), QStringLiteral("elsewhere/b.txt")}));
    EXPECT_FALSE(result.encounteredErrors);
    EXPECT_EQ(linkScanner.makeDiscoveredFile(QUrl::fromLocalFile(path(QStringLiteral("link.txt"))), rootAt(path())),
              std::nullopt);
    EXPECT_EQ(linkScanner.makeDiscoveredFile(QUrl::fromLocalFile(path(QStringLiteral("loop.txt"))), rootAt(path())),
              std::nullopt);
    EXPECT_TRUE(linkScanner.makeDiscoveredFile(QUrl::fromLocalFile(real), rootAt(path())).has_value());

    // A starting folder reached through a link is walked; its entries keep the link's path.
    const QString shortcut = path(QStringLiteral("shortcut"));
    const FileDiscoveryResult throughLink = linkScanner.discoverFiles(rootAt(path()), QUrl::fromLocalFile(shortcut));
    // Even when entered through the link, entries are reported under the link's path, not the
    // target's.
    EXPECT_EQ(found(throughLink), QStringList {QStringLiteral("shortcut/b.txt")});
}

TEST_F(FileSystemScannerTest, FIFOsAreNeverOpened)
{
    // Opening a FIFO without a writer blocks: a scanner that opened one would hang here.
    const QString fifo = path(QStringLiteral("report.pdf"));
    ASSERT_EQ(::mkfifo(native(fifo).constData(), 0600), 0);
    write(QStringLiteral("real.pdf"));

    const FileSystemScanner fifoScanner = scanner(extensions({"pdf"}));
    const FileDiscoveryResult result = walk(fifoScanner);

    EXPECT_EQ(found(result), QStringList {QStringLiteral("real.pdf")});
    EXPECT_FALSE(result.encounteredErrors);
    // The FIFO is refused without being opened, so the test would hang rather than fail if it
    // were.
    EXPECT_EQ(fifoScanner.makeDiscoveredFile(QUrl::fromLocalFile(fifo), rootAt(path())), std::nullopt);
    // shouldIndex judges the name and place only, so the FIFO's .pdf name passes.
    EXPECT_TRUE(fifoScanner.shouldIndex(QUrl::fromLocalFile(fifo), rootAt(path())));
}

TEST_F(FileSystemScannerTest, MakeDiscoveredFileRefusesWhatIsNotIndexed)
{
    write(QStringLiteral("notes.md"));
    makeFolder(QStringLiteral("folder.txt"));
    const FileSystemScanner txtScanner = scanner(extensions({"txt"}));
    const IndexRoot root = rootAt(path());

    EXPECT_EQ(txtScanner.makeDiscoveredFile(QUrl::fromLocalFile(path(QStringLiteral("notes.md"))), root), std::nullopt);
    // A folder whose name has a supported extension is still refused.
    EXPECT_EQ(txtScanner.makeDiscoveredFile(QUrl::fromLocalFile(path(QStringLiteral("folder.txt"))), root),
              std::nullopt);
    try {
        txtScanner.makeDiscoveredFile(QUrl::fromLocalFile(path(QStringLiteral("gone.txt"))), root);
        ADD_FAILURE() << "a missing file was described";
    } catch (const PosixError &error) {
        // A missing file throws rather than returning nullopt, so callers can tell a file that is
        // gone from one that is not indexed.
        EXPECT_EQ(error.code(), ENOENT);
    }
}

TEST_F(FileSystemScannerTest, AStartingFolderBelowTheRootIsWalkedAloneAndAMissingOneIsUnreadable)
{
    write(QStringLiteral("top.txt"));
    write(QStringLiteral("sub/inner.txt"));
    const FileSystemScanner txtScanner = scanner(extensions({"txt"}));
    const IndexRoot root = rootAt(path());

    const FileDiscoveryResult sub = txtScanner.discoverFiles(root, QUrl::fromLocalFile(path(QStringLiteral("sub"))));
    EXPECT_EQ(found(sub), QStringList {QStringLiteral("sub/inner.txt")});
    // Files found from a starting folder below the root still carry the root's path.
    EXPECT_EQ(sub.files.first().rootPath, path());
    EXPECT_FALSE(sub.encounteredErrors);

    const QString missing = path(QStringLiteral("missing"));
    const FileDiscoveryResult gone = txtScanner.discoverFiles(root, QUrl::fromLocalFile(missing));
    EXPECT_TRUE(gone.files.isEmpty());
    EXPECT_TRUE(gone.encounteredErrors);
    EXPECT_EQ(gone.unreadablePaths, QStringList {missing});

    const FileDiscoveryResult notAFile = txtScanner.discoverFiles(root, QUrl());
    // An empty URL names no local folder: the result has an error but no path to report.
    EXPECT_EQ(notAFile, (FileDiscoveryResult {.files = {}, .encounteredErrors = true, .unreadablePaths = {}}));
}

TEST_F(FileSystemScannerTest, PathsBeyondTheSystemLimitAreUnreadableEntries)
{
    // Folders of 200-byte names, made relative to each other: paths this long cannot be
    // named whole. The file at about 4,000 bytes is found; the folder past 4,096 bytes
    // cannot be examined and is reported, and the walk goes on to z.txt.
    write(QStringLiteral("z.txt"));
    const QByteArray component(200, 'n');
    int folder = ::open(native(path()).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    QByteArray deepPath = native(path());
    QByteArray nearLimitFile;
    QByteArray beyondLimit;
    for (;;) {
        // The file goes into the last folder that leaves room for a short name: its path
        // is exactly 4,000 bytes long.
        if (nearLimitFile.isEmpty() && deepPath.size() + 1 + component.size() + 1 + 20 > 4000) {
            // The fixed parts "near-" and ".txt" take 9 bytes, so the name is 3999 -
            // deepPath.size() bytes long. With deepPath at 3,900 bytes, the name is 99 bytes with
            // 90 f's, and the path is 3,900 + 1 + 99 = 4,000.
            const QByteArray name = "near-" + QByteArray(3999 - deepPath.size() - 9, 'f') + ".txt";
            const int file = ::openat(folder, name.constData(), O_WRONLY | O_CREAT, 0600);
            ASSERT_GE(file, 0);
            ::close(file);
            nearLimitFile = deepPath + '/' + name;
        }
        ASSERT_EQ(::mkdirat(folder, component.constData(), 0700), 0);
        // Each level is opened relative to the one above, so no call ever takes a path past the
        // limit.
        const int child = ::openat(folder, component.constData(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(child, 0);
        ::close(folder);
        folder = child;
        deepPath += '/' + component;
        // The first folder whose path reaches 4,096 bytes is the one the scanner cannot examine;
        // deep.txt inside it must stay unfound.
        if (deepPath.size() >= 4096) {
            beyondLimit = deepPath;
            break;
        }
    }
    const int file = ::openat(folder, "deep.txt", O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(file, 0);
    ::close(file);
    ::close(folder);
    ASSERT_EQ(nearLimitFile.size(), 4000);

    const FileDiscoveryResult result = walk(scanner(extensions({"txt"})));

    EXPECT_EQ(found(result), (QStringList {QDir(path()).relativeFilePath(QFile::decodeName(nearLimitFile)),
                                           QStringLiteral("z.txt")}));
    EXPECT_TRUE(result.encounteredErrors);
    // Only the folder past the limit is reported; the walk goes on to z.txt.
    EXPECT_EQ(result.unreadablePaths, QStringList {QFile::decodeName(beyondLimit)});
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_EQ(m_errors.first().second, PosixError::fromErrno(ENAMETOOLONG).message());
}

TEST_F(FileSystemScannerTest, NamesThatAreNotUTF8AreSkippedWithOneLinePerFolder)
{
    write(QStringLiteral("good.txt"));
    write(QStringLiteral("sub/fine.txt"));
    // QString::fromUtf8 would drop a leading byte-order mark.
    const QString withByteOrderMark = QChar(0xFEFF) + QStringLiteral("bom.txt");
    // A byte-order mark is valid UTF-8 and must be kept as part of the name.
    write(withByteOrderMark);
    writeRaw("bad\xff.txt");
    // 0xc3 begins a two-byte sequence, and the following "." cannot end it.
    writeRaw("cut\xc3.txt");
    // Cut short at the very end: read as a beginning kept for more input, it would pass
    // for "cut.txt".
    makeFolder(QStringLiteral("tail"));
    writeRaw("tail/cut.txt\xc3");
    makeFolder(QStringLiteral("dir"));
    // The folder is made under a valid name and then renamed to raw bytes, since QDir cannot name
    // it.
    ASSERT_EQ(::rename(native(path(QStringLiteral("dir"))).constData(), (native(path()) + "/dir\xfe").constData()), 0);
    writeRaw("dir\xfe/inner.txt");
    writeRaw("sub/overlong\xc0\xaf.txt");
    // An overlong encoding and an encoded surrogate are both invalid UTF-8, so sub logs once for
    // the two of them.
    writeRaw("sub/surrogate\xed\xa0\x80.txt");

    const FileDiscoveryResult result = walk(scanner(extensions({"txt"})));

    EXPECT_EQ(found(result), (QStringList {QStringLiteral("good.txt"), QStringLiteral("sub/fine.txt"),
                                           withByteOrderMark}));
    EXPECT_FALSE(result.encounteredErrors);
    const QString line = QStringLiteral("Skipped items in %1 whose names are not valid UTF-8");
    // The root logs once for three bad names. dir\xfe is skipped without being entered, so
    // inner.txt adds no line of its own.
    EXPECT_EQ(m_logLines, (QStringList {line.arg(path()), line.arg(path(QStringLiteral("sub"))),
                                        line.arg(path(QStringLiteral("tail")))}));
}

TEST_F(FileSystemScannerTest, AFolderOfOneHundredThousandFilesIsWalkedWhole)
{
    constexpr int count = 100'000;
    const QByteArray folder = native(makeFolder(QStringLiteral("many")));
    // Files are made through the folder's descriptor so creating 100,000 of them does not resolve
    // the path each time.
    const int descriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(descriptor, 0);
    for (int index = 0; index < count; ++index) {
        const QByteArray name = QByteArray::number(index) + ".txt";
        const int file = ::openat(descriptor, name.constData(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(file, 0);
        ::close(file);
    }
    ::close(descriptor);

    const FileDiscoveryResult result = walk(scanner(extensions({"txt"})));

    // Every file is found, so a long listing is read to its end without entries being lost.
    EXPECT_EQ(result.files.size(), count);
    EXPECT_FALSE(result.encounteredErrors);
}
