/*
 * Checks that PreviewCachePolicy::prune removes cache entries by age, count and size limits.
 * Entries are folders whose names the given predicate accepts, and everything else is left in
 * place, including preserved names, plain files, links and whatever links point to. It also checks
 * PreviewCachePolicy::bytes and removeFileTree. Each prune case is data: a list of children built
 * as sparse files dated relative to a fixed present, the preserved names, a policy, and the
 * expected removal count and sorted survivors. An Outside folder serves as the target of every
 * link and is checked after each prune to show it was never entered.
 */
#include "Support/PreviewCachePolicy.h"

#include "Common/TemporaryFolder.h"
#include "Model/PosixError.h"
#include "Support/FileTreeRemoval.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = PreviewCachePolicy::Clock;
// Sizes are in bytes and ages in seconds.
constexpr qint64 mebibyte = 1'048'576;
constexpr double day = 86'400;

// A fixed present, so every date in a case is exact.
const Clock::time_point now = Clock::time_point(std::chrono::seconds(1'800'000'000));

// Only Kind::entry combines a hex name with a folder. plainFile and linkToFolder have hex names
// but are not folders, and hiddenFolder and otherName are folders whose names hexName rejects.
enum class Kind { entry, plainFile, linkToFolder, hiddenFolder, otherName };

struct Child {
    QString name;
    Kind kind = Kind::entry;
    // Seconds before now.
    double age = 0;
    // Logical size of the one file inside an entry (a sparse file: nothing is written).
    qint64 bytes = 0;
};

void setDate(const QString &path, double age)
{
    using namespace std::chrono;
    // An age of 0.001 gives 1799999999 s and 999000000 ns, because the fractional seconds are
    // carried into tv_nsec.
    const auto date = now - duration_cast<Clock::duration>(duration<double>(age));
    const auto since = duration_cast<nanoseconds>(date.time_since_epoch()).count();
    timespec times[2];
    for (timespec &time : times) {
        time.tv_sec = since / 1'000'000'000;
        time.tv_nsec = since % 1'000'000'000;
    }
    // AT_SYMLINK_NOFOLLOW dates a link child itself, leaving the Outside folder's date alone.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

void makeSparseFile(const QString &path, qint64 size)
{
    // Resizing a new empty file extends it without writing data, so large logical sizes cost no
    // disk space.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(size));
}

// Entries are named as the caches name them: 16 lower-case hex digits.
bool hexName(const QString &name)
{
    // Only lower-case a-f count as letters, so an upper-case hex name is not an entry.
    if (name.size() != 16)
        return false;
    for (const QChar c : name) {
        if (!c.isDigit() && !(c >= QLatin1Char('a') && c <= QLatin1Char('f')))
            return false;
    }
    return true;
}

QString entryName(int number)
{
    // The number is written in base 16 and padded with zeros to 16 digits, so 255 becomes
    // "00000000000000ff".
    return QStringLiteral("%1").arg(number, 16, 16, QLatin1Char('0'));
}

// The folder beside the cache that links point into; it must survive every prune whole.
struct Outside {
    TemporaryFolder folder;
    QString file;
    // 4096 bytes of 'k', a file whose survival proves nothing was deleted through a link.
    Outside() { file = folder.write(QStringLiteral("keep.txt"), QByteArray(4096, 'k')); }
};

void build(const QString &root, const std::vector<Child> &children, const Outside &outside)
{
    QDir().mkpath(root);
    for (const Child &child : children) {
        const QString path = QDir(root).filePath(child.name);
        switch (child.kind) {
        case Kind::entry:
        case Kind::hiddenFolder:
        case Kind::otherName:
            // Every folder kind gets one Preview.html, so non-entry folders carry bytes that would
            // show up if they were counted.
            ASSERT_TRUE(QDir().mkpath(path));
            makeSparseFile(QDir(path).filePath(QStringLiteral("Preview.html")), child.bytes);
            break;
        case Kind::plainFile:
            makeSparseFile(path, child.bytes);
            break;
        case Kind::linkToFolder:
            ASSERT_TRUE(QFile::link(outside.folder.path(), path));
            break;
        }
        // The date is set after the contents are created, because creating Preview.html inside the
        // folder updates the folder's own modification time.
        setDate(path, child.age);
    }
}

QStringList survivors(const QString &root)
{
    // Hidden and system items are listed so that dot-folders and links to folders show up. Sorting
    // makes the comparison independent of directory order.
    QStringList names = QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

struct PruneCase {
    const char *name;
    std::vector<Child> children;
    QSet<QString> preserving;
    PreviewCachePolicy policy;
    // The count that prune returns.
    qint64 removed;
    QStringList survivors;
};

std::vector<PruneCase> pruneCases()
{
    const PreviewCachePolicy standard = PreviewCachePolicy::standard();
    std::vector<PruneCase> cases;
    cases.push_back({"an empty cache folder", {}, {}, standard, 0, {}});
    // The non-entries carry 200 MiB each and are 40 days old. The standard policy must neither
    // count nor remove them, so the one real entry of 128 MiB survives and the result is 0.
    cases.push_back({"things that are not entries are never removed nor counted",
                     {{QStringLiteral("0000000000000001"), Kind::plainFile, 40 * day, 200 * mebibyte},
                      {QStringLiteral("0000000000000002"), Kind::linkToFolder, 40 * day, 0},
                      {QStringLiteral(".convert-abc123"), Kind::hiddenFolder, 40 * day, 200 * mebibyte},
                      {QStringLiteral("Notes"), Kind::otherName, 40 * day, 200 * mebibyte},
                      {QStringLiteral("0000000000000003"), Kind::entry, day, 128 * mebibyte}},
                     {},
                     standard,
                     0,
                     {QStringLiteral(".convert-abc123"), QStringLiteral("0000000000000001"),
                      QStringLiteral("0000000000000002"), QStringLiteral("0000000000000003"), QStringLiteral("Notes")}});
    // The age limit is inclusive: 30 days exactly stays, and 1 ms more is removed.
    cases.push_back({"an entry dated exactly at the age limit survives, one a moment older goes",
                     {{QStringLiteral("00000000000000aa"), Kind::entry, 30 * day, 10},
                      {QStringLiteral("00000000000000bb"), Kind::entry, 30 * day + 0.001, 10}},
                     {},
                     standard,
                     1,
                     {QStringLiteral("00000000000000aa")}});
    {
        PruneCase many{"beyond 64 entries the oldest go", {}, {}, standard, 6, {}};
        for (int number = 0; number < 70; ++number) {
            // Entry number n is n minutes old. Entries 0..63 are the 64 youngest and stay, and
            // 64..69 are removed.
            many.children.push_back({entryName(number), Kind::entry, double(number) * 60, 1024});
            if (number < 64)
                many.survivors << entryName(number);
        }
        cases.push_back(many);
    }
    // The limit of one entry leaves room for only one. With equal dates the tie goes to the name
    // that sorts first, so a1 stays even though it is listed second.
    cases.push_back({"of two entries with one date, the one whose name sorts first survives",
                     {{QStringLiteral("00000000000000b2"), Kind::entry, day, 10},
                      {QStringLiteral("00000000000000a1"), Kind::entry, day, 10}},
                     {},
                     PreviewCachePolicy{128 * mebibyte, 1, 30 * day},
                     1,
                     {QStringLiteral("00000000000000a1")}});
    // The preserved 200 MiB entry stays and still counts toward the size limit. Any further byte
    // exceeds it, so c2 (1 byte) goes and the empty c3 stays.
    cases.push_back({"a preserved entry larger than the limit stays, and only empty entries beside it",
                     {{QStringLiteral("00000000000000c1"), Kind::entry, 2 * day, 200 * mebibyte},
                      {QStringLiteral("00000000000000c2"), Kind::entry, day, 1},
                      {QStringLiteral("00000000000000c3"), Kind::entry, day / 2, 0}},
                     {QStringLiteral("00000000000000c1")},
                     standard,
                     1,
                     {QStringLiteral("00000000000000c1"), QStringLiteral("00000000000000c3")}});
    // Walking from newest to oldest, d1 (100 MiB) is kept. Adding d2 would make 130 MiB, so it
    // goes. d3 then brings the total only to 110 MiB and stays.
    cases.push_back({"the size walk is greedy: a large entry goes, a smaller older one still fits",
                     {{QStringLiteral("00000000000000d1"), Kind::entry, 1 * day, 100 * mebibyte},
                      {QStringLiteral("00000000000000d2"), Kind::entry, 2 * day, 30 * mebibyte},
                      {QStringLiteral("00000000000000d3"), Kind::entry, 3 * day, 10 * mebibyte}},
                     {},
                     standard,
                     1,
                     {QStringLiteral("00000000000000d1"), QStringLiteral("00000000000000d3")}});
    return cases;
}

TEST(PreviewCachePolicyTests, PrunesToItsLimitsAndTouchesNothingElse)
{
    for (const PruneCase &testCase : pruneCases()) {
        // Names the failing case in any failure output from this loop iteration.
        SCOPED_TRACE(testCase.name);
        const TemporaryFolder folder;
        const Outside outside;
        const QString root = folder.filePath(QStringLiteral("cache"));
        build(root, testCase.children, outside);
        EXPECT_EQ(testCase.policy.prune(root, testCase.preserving, now, hexName), testCase.removed);
        EXPECT_EQ(survivors(root), testCase.survivors);
        EXPECT_TRUE(QFileInfo::exists(outside.file));
    }
}

TEST(PreviewCachePolicyTests, AMissingOrLinkedCacheFolderIsLeftAlone)
{
    const TemporaryFolder folder;
    const Outside outside;
    // Zero limits would remove every entry, so a result of 0 shows the folder itself was never
    // walked.
    const PreviewCachePolicy removeEverything{0, 0, 0};
    EXPECT_EQ(removeEverything.prune(folder.filePath(QStringLiteral("missing")), {}, now, hexName), 0);

    const QString real = folder.filePath(QStringLiteral("real"));
    build(real, {{QStringLiteral("00000000000000e1"), Kind::entry, 40 * day, 10}}, outside);
    const QString linked = folder.filePath(QStringLiteral("linked"));
    ASSERT_TRUE(QFile::link(real, linked));
    // A cache root that is a link is not followed, so the real folder's old entry survives.
    EXPECT_EQ(removeEverything.prune(linked, {}, now, hexName), 0);
    EXPECT_EQ(survivors(real), QStringList{QStringLiteral("00000000000000e1")});
}

// An entry that holds a link to a large folder elsewhere: the link counts no bytes, and
// removing the entry removes the link, never what it points to.
TEST(PreviewCachePolicyTests, LinksInsideAnEntryAreNeitherMeasuredNorFollowedOnRemoval)
{
    const TemporaryFolder folder;
    const Outside outside;
    makeSparseFile(outside.folder.filePath(QStringLiteral("large.bin")), 200 * mebibyte);
    const QString root = folder.filePath(QStringLiteral("cache"));
    build(root,
          {{QStringLiteral("00000000000000f1"), Kind::entry, day, 10},
           {QStringLiteral("00000000000000f2"), Kind::entry, 40 * day, 10}},
          outside);
    for (const QString &entry : {QStringLiteral("00000000000000f1"), QStringLiteral("00000000000000f2")}) {
        const QString entryPath = QDir(root).filePath(entry);
        ASSERT_TRUE(QFile::link(outside.folder.path(), QDir(entryPath).filePath(QStringLiteral("attachments"))));
        // The date is set again because adding the link changed the entry folder's modification
        // time.
        setDate(entryPath, entry.endsWith(QLatin1Char('1')) ? day : 40 * day);
    }
    // Only the 10-byte Preview.html is counted. The linked folder holds a 200 MiB file that is not
    // included.
    EXPECT_EQ(PreviewCachePolicy::bytes(QDir(root).filePath(QStringLiteral("00000000000000f1"))), 10);

    // f2 is past the age limit. Removing it deletes its link but nothing the link points to.
    EXPECT_EQ(PreviewCachePolicy::standard().prune(root, {}, now, hexName), 1);
    EXPECT_EQ(survivors(root), QStringList{QStringLiteral("00000000000000f1")});
    EXPECT_TRUE(QFileInfo::exists(outside.file));
    EXPECT_TRUE(QFileInfo::exists(outside.folder.filePath(QStringLiteral("large.bin"))));
}

TEST(FileTreeRemovalTests, RemovesLinksAsLinksWhereverTheyAre)
{
    const TemporaryFolder folder;
    const Outside outside;
    const QString tree = folder.filePath(QStringLiteral("tree"));
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/a/b")));
    ASSERT_TRUE(QFile::link(outside.folder.path(), tree + QStringLiteral("/a/b/folder-link")));
    ASSERT_TRUE(QFile::link(outside.file, tree + QStringLiteral("/a/file-link")));
    // Links nested at different depths in the tree are removed as links, and the outside file they
    // reach survives.
    removeFileTree(tree);
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_TRUE(QFileInfo::exists(outside.file));

    const QString rootLink = folder.filePath(QStringLiteral("root-link"));
    ASSERT_TRUE(QFile::link(outside.folder.path(), rootLink));
    removeFileTree(rootLink);
    // exists() follows a link and its target still exists, so only isSymLink can show that the
    // link itself was removed.
    EXPECT_FALSE(QFileInfo(rootLink).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside.file));

    // A path that never existed is not an error.
    EXPECT_NO_THROW(removeFileTree(folder.filePath(QStringLiteral("never-there"))));
}

}
