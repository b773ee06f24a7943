/*
 * Tests how IndexCoordinator::incrementalPlan turns the changed paths reported for one index root
 * into folders to rescan, files to index and paths to delete. It also tests the helpers
 * isConfirmedMissing, classifyDeletionTarget and minimizedDirectoryTargets, and
 * PendingChangeBatch, which gathers change events before they are planned. The fixture makes a
 * canonical root folder A inside a temporary folder and creates files and folders on demand. It
 * plans with a registry that handles only pdf and txt, and with a scanner whose data directory is
 * A/Data. Each plan is given event id 42 and must hand it back as latestEventID.
 */
#include "Common/TemporaryFolder.h"

#include "Extractors/ExtractionRegistry.h"
#include "Indexing/IndexCoordinator.h"
#include "Indexing/PendingChangeBatch.h"
#include "Model/ExtractedDocument.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// An extractor body that yields an empty document. The plans checked here depend on the registry's
// extensions, not on extracted text.
QCoro::Task<ExtractedDocument> nothing(QString, CancellationToken)
{
    co_return ExtractedDocument {};
}

// pdf files map to version pdf-v1 and txt files to plain-v1. Any other suffix has no extractor.
ExtractionRegistry pdfAndText()
{
    return ExtractionRegistry({AnyDocumentExtractor({QStringLiteral("pdf")}, QStringLiteral("pdf-v1"), nothing),
                               AnyDocumentExtractor({QStringLiteral("txt")}, QStringLiteral("plain-v1"), nothing)});
}

class IndexCoordinatorIncrementalPlanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The root is canonical, so paths built with at() compare equal to the paths the plan
        // returns even when the temporary folder's path runs through a symlink.
        m_root.path = QDir(m_folder.path()).canonicalPath() + QStringLiteral("/A");
        QDir().mkpath(m_root.path);
    }

    // Builds a path under the root without touching the disk, for paths that must not exist.
    QString at(const QString &relative) const { return m_root.path + u'/' + relative; }
    QString folder(const QString &relative) const
    {
        QDir().mkpath(at(relative));
        return at(relative);
    }
    // Creates an empty file together with any missing parent folders.
    QString file(const QString &relative) const
    {
        QDir().mkpath(QFileInfo(at(relative)).path());
        QFile out(at(relative));
        out.open(QIODevice::WriteOnly);
        return at(relative);
    }

    FileSystemScanner scanner() const
    {
        // The scanner accepts the pdf and txt extensions and excludes the A/Data folder, so
        // changes inside the index's own data folder are kept out of plans.
        return FileSystemScanner({QStringLiteral("pdf"), QStringLiteral("txt")}, {}, {},
                                 ScanExclusions {.wholeDiskPrefixes = {}, .dataDirectory = at(QStringLiteral("Data"))});
    }

    IncrementalScanPlan plan(const QStringList &paths) const
    {
        return IndexCoordinator::incrementalPlan(m_root, paths, 42, pdfAndText(), scanner());
    }

    TemporaryFolder m_folder;
    IndexRoot m_root;
};

TEST_F(IndexCoordinatorIncrementalPlanTest, FoldersCoverWhatLiesInsideThem)
{
    // x/y lies inside x, which lies inside the root, so the root alone covers all three. No full
    // rescan is asked for.
    const IncrementalScanPlan nested = plan({folder(QStringLiteral("x/y")), at(QStringLiteral("x")), m_root.path});
    EXPECT_EQ(nested.directoryPaths, QStringList {m_root.path});
    EXPECT_EQ(nested.latestEventID, 42u);
    EXPECT_FALSE(nested.requiresFullRescan);

    // Containment is judged on whole path components: "bc" starts with "b" but is not inside b, so
    // both folders stay. b/c.pdf is dropped because folder b already covers it. bc.txt lies beside
    // them, so it stays as a file.
    const IncrementalScanPlan siblings = plan({folder(QStringLiteral("b")), folder(QStringLiteral("bc")),
                                               file(QStringLiteral("b/c.pdf")), file(QStringLiteral("bc.txt"))});
    EXPECT_EQ(siblings.directoryPaths, (QStringList {at(QStringLiteral("b")), at(QStringLiteral("bc"))}));
    EXPECT_EQ(siblings.filePaths, QStringList {at(QStringLiteral("bc.txt"))});
}

TEST_F(IndexCoordinatorIncrementalPlanTest, FilesAreIndexedOrDeletedByTheirType)
{
    // Extensions match whatever their case, so a.PDF is indexed. A suffix with no extractor, or no
    // suffix at all, turns the path into a deletion. Both lists come back sorted by code point:
    // a.PDF before b.txt, and README before renamed.xyz because "R" sorts before "r".
    const IncrementalScanPlan result = plan({file(QStringLiteral("b.txt")), file(QStringLiteral("a.PDF")),
                                             file(QStringLiteral("renamed.xyz")), file(QStringLiteral("README"))});
    EXPECT_EQ(result.filePaths, (QStringList {at(QStringLiteral("a.PDF")), at(QStringLiteral("b.txt"))}));
    EXPECT_EQ(result.deletedPaths, (QStringList {at(QStringLiteral("README")), at(QStringLiteral("renamed.xyz"))}));
}

TEST_F(IndexCoordinatorIncrementalPlanTest, OnlyConfirmedAbsencesAreDeleted)
{
    const QString inside = file(QStringLiteral("kept.txt"));
    const QString gone = at(QStringLiteral("gone.txt"));
    const QString goneDeep = at(QStringLiteral("old/deeper/gone.txt"));
    // lstat cannot say whether this exists: its "folder" is a file.
    const QString unknowable = inside + QStringLiteral("/child.txt");

    // A path is confirmed missing even when its parent folders are gone too, as with old/deeper.
    EXPECT_TRUE(IndexCoordinator::isConfirmedMissing(gone));
    EXPECT_TRUE(IndexCoordinator::isConfirmedMissing(goneDeep));
    EXPECT_FALSE(IndexCoordinator::isConfirmedMissing(inside));
    EXPECT_FALSE(IndexCoordinator::isConfirmedMissing(unknowable));

    // The unknowable path is neither deleted nor indexed: without a confirmed absence its entries
    // stay.
    const IncrementalScanPlan result = plan({gone, goneDeep, unknowable});
    EXPECT_EQ(result.deletedPaths, (QStringList {gone, goneDeep}));
    EXPECT_TRUE(result.filePaths.isEmpty());
}

TEST_F(IndexCoordinatorIncrementalPlanTest, PathsOutsideTheLocationAreDropped)
{
    // root + "b/file.txt" has no slash after the root, so it names a sibling folder "Ab". It
    // shares the root's string prefix but lies outside the root. The plan drops it and equals an
    // empty plan that carries only the event id.
    const QString neighbour = m_root.path + QStringLiteral("b/file.txt");
    QDir().mkpath(QFileInfo(neighbour).path());
    QFile(neighbour).open(QIODevice::WriteOnly);
    IncrementalScanPlan empty;
    empty.latestEventID = 42;
    EXPECT_EQ(plan({neighbour}), empty);

    // A root of "/" in entireMac mode contains every path, so the same sibling file is kept for
    // indexing.
    IndexRoot computer;
    computer.path = QStringLiteral("/");
    computer.mode = IndexingMode::entireMac;
    EXPECT_EQ(IndexCoordinator::incrementalPlan(computer, {neighbour}, 1, pdfAndText(), scanner()).filePaths,
              QStringList {neighbour});
}

// Editors' swap and lock files, excluded folders, package contents and the data folder
// never had entries: changes there are no work at all, neither to index nor to delete.
TEST_F(IndexCoordinatorIncrementalPlanTest, PathsTheScannerDeclinesAreLeftOut)
{
    // "kept.txt~" gets past the scanner, but its suffix "txt~" has no extractor, so it becomes a
    // deletion like renamed.xyz does. The swap and lock files, node_modules, build, vendor, the
    // contents of Report.pages and the Data folder leave every list, whether they exist or not:
    // .gone.txt.swp and vendor/gone.txt were never created.
    const QString kept = file(QStringLiteral("kept.txt"));
    const QString backup = file(QStringLiteral("kept.txt~"));
    // Report.pages is created as a folder first, so that index.xml lies inside an existing package
    // folder.
    folder(QStringLiteral("Report.pages"));
    const IncrementalScanPlan result =
        plan({kept, backup, file(QStringLiteral(".kept.txt.swp")), file(QStringLiteral(".~lock.kept.txt#")),
              at(QStringLiteral(".gone.txt.swp")), file(QStringLiteral("node_modules/x.txt")),
              folder(QStringLiteral("docs/build")), at(QStringLiteral("vendor/gone.txt")),
              file(QStringLiteral("Report.pages/index.xml")), file(QStringLiteral("Data/index.sqlite3")),
              folder(QStringLiteral("Data/OCRCheckpoints"))});
    EXPECT_EQ(result.filePaths, QStringList {kept});
    EXPECT_TRUE(result.directoryPaths.isEmpty());
    EXPECT_EQ(result.deletedPaths, QStringList {backup});
}

// A deletion target is judged again when the pass reaches it: only one that cannot be
// examined keeps its entries for lack of an answer.
TEST_F(IndexCoordinatorIncrementalPlanTest, DeletionTargetsAreJudgedWhenTheirTurnComes)
{
    using Kind = IndexCoordinator::DeletionTarget;
    // A copy of the root whose path was never created, for a location that cannot be examined.
    IndexRoot missingRoot = m_root;
    missingRoot.path = m_root.path + QStringLiteral("-unmounted");
    // Each kind: missing means confirmed absent, notIndexed means present but declined by the
    // scanner or without an extractor, present means it exists as a file or a folder, and
    // unavailable means its existence cannot be settled.
    const struct {
        const char *name;
        IndexRoot root;
        QString path;
        Kind kind;
    } cases[] = {
        {"deleted", m_root, at(QStringLiteral("gone.txt")), Kind::missing},
        {"a backup copy", m_root, file(QStringLiteral("notes.txt~")), Kind::notIndexed},
        {"a download", m_root, file(QStringLiteral("archive.zip")), Kind::notIndexed},
        {"a hidden file", m_root, file(QStringLiteral(".notes.txt")), Kind::notIndexed},
        {"back again", m_root, file(QStringLiteral("notes.txt")), Kind::present},
        {"now a folder", m_root, folder(QStringLiteral("became.txt")), Kind::present},
        {"below a file", m_root, at(QStringLiteral("notes.txt/child.txt")), Kind::unavailable},
        {"in a location that is gone", missingRoot, missingRoot.path + QStringLiteral("/gone.txt"),
         Kind::unavailable},
    };
    // The name is streamed into the failure message because a plain loop has no SCOPED_TRACE.
    for (const auto &entry : cases)
        EXPECT_EQ(IndexCoordinator::classifyDeletionTarget(entry.root, entry.path, scanner()), entry.kind)
            << entry.name;
}

// With the root among the targets, the set shrinks to the root, and this holds for "/" too.
// Without the root, a nested folder such as /A/b/c gives way to its ancestor /A/b.
TEST_F(IndexCoordinatorIncrementalPlanTest, TheRootAmongTheFoldersReplacesThemAll)
{
    EXPECT_EQ(IndexCoordinator::minimizedDirectoryTargets({QStringLiteral("/A/b"), QStringLiteral("/A")},
                                                          QStringLiteral("/A")),
              QSet<QString> {QStringLiteral("/A")});
    EXPECT_EQ(IndexCoordinator::minimizedDirectoryTargets({QStringLiteral("/"), QStringLiteral("/home/a")},
                                                          QStringLiteral("/")),
              QSet<QString> {QStringLiteral("/")});
    EXPECT_EQ(IndexCoordinator::minimizedDirectoryTargets({QStringLiteral("/A/b/c"), QStringLiteral("/A/b")},
                                                          QStringLiteral("/A")),
              QSet<QString> {QStringLiteral("/A/b")});
}

// Covers how add keeps the newest event per path and the batch's latest id, and how the
// full-rescan flag, once set, stays set.
TEST(PendingChangeBatchTest, BatchesOnlyGrow)
{
    PendingChangeBatch batch;
    batch.add(QStringLiteral("/A/a"), 7, false);
    // A lower id for a path already held leaves its id at 7. The true flag passed here sets
    // requiresFullRescan for the whole batch.
    batch.add(QStringLiteral("/A/a"), 5, true);
    batch.add(QStringLiteral("/A/b"), 6, false);
    EXPECT_EQ(batch.priorityPaths.value(QStringLiteral("/A/a")), 7u);
    EXPECT_EQ(batch.latestEventID, 7u);
    EXPECT_TRUE(batch.requiresFullRescan);

    PendingChangeBatch later;
    later.add(QStringLiteral("/A/b"), 9, false);
    later.add(QStringLiteral("/A/c"), 3, false);
    // merge takes the union of the paths and the higher id for each one: b goes from 6 to 9 and c
    // arrives with 3. latestEventID becomes the greater of 7 and 9, and the later batch's false
    // flags leave the rescan flag true.
    batch.merge(later);
    EXPECT_EQ(batch.paths, (QSet<QString> {QStringLiteral("/A/a"), QStringLiteral("/A/b"), QStringLiteral("/A/c")}));
    EXPECT_EQ(batch.priorityPaths.value(QStringLiteral("/A/b")), 9u);
    EXPECT_EQ(batch.priorityPaths.value(QStringLiteral("/A/c")), 3u);
    EXPECT_EQ(batch.latestEventID, 9u);
    EXPECT_TRUE(batch.requiresFullRescan);

    // An empty later batch keeps the newest id.
    batch.merge(PendingChangeBatch {});
    EXPECT_EQ(batch.latestEventID, 9u);
}

} // namespace
