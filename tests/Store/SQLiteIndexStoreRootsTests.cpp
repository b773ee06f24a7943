/*
 * Tests how the index store keeps indexed roots: field round trips and list order, tolerance of
 * malformed event ids, refusal of corrupt root rows, relocation of a root together with its
 * documents, handing documents to another root when one is deleted, selection of checkpoint
 * sources, and refusal of writes from a read-only store. RootStoreTest opens its store on first
 * use and keeps a raw connection on the same file. Through that connection tests inspect rows
 * directly or damage them. Paths under base do not exist on disk, so they are stored as written.
 */
#include "Common/TemporaryFolder.h"
#include "DocumentFixtures.h"
#include "Model/IndexRoot.h"
#include "Model/SQLiteError.h"
#include "RawDatabase.h"
#include "Store/SQLiteIndexStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <limits>

namespace {

// Paths under a folder that does not exist, so that canonicalisation leaves them as written.
const QString base = QStringLiteral("/nonexistent-marovi-roots");

class RootStoreTest : public ::testing::Test {
protected:
    QString databasePath() const { return m_folder.filePath(QStringLiteral("veltora.sqlite3")); }
    // Created on first use, so a test that needs no store never opens one.
    SQLiteIndexStore &store()
    {
        if (!m_store)
            m_store = std::make_unique<SQLiteIndexStore>(databasePath(), false);
        return *m_store;
    }
    const RawDatabase &raw()
    {
        // Opens the store first, so the file and its schema exist before the raw connection
        // attaches.
        store();
        if (!m_raw)
            m_raw = std::make_unique<RawDatabase>(databasePath());
        return *m_raw;
    }
    IndexRoot addRoot(const QString &path, IndexingMode mode = IndexingMode::folder)
    {
        // Every added root has a scan time and event id 77, so relocation can be seen clearing
        // them.
        IndexRoot root{QUuid::createUuid(), path, mode, 1'700'000'000.5, 77};
        store().upsertRoot(root);
        return root;
    }
    // All the paths go in one apply call, each owned by rootPath and with the text "words".
    void addDocuments(const QString &rootPath, const QStringList &paths)
    {
        QList<IndexPersistenceOperation> operations;
        for (const QString &path : paths)
            operations.append(upsertOf(documentAt(rootPath, path), QStringLiteral("words")));
        store().apply(operations);
    }
    // "path <- root_path" for every document, by path.
    QStringList ownership()
    {
        return raw().texts(QStringLiteral("SELECT path || ' <- ' || root_path FROM documents ORDER BY path;"));
    }
    QStringList ids() { return raw().texts(QStringLiteral("SELECT id FROM documents ORDER BY id;")); }
    qint64 idOf(const QString &path)
    {
        return raw().integer(QStringLiteral("SELECT id FROM documents WHERE path = '%1';").arg(path));
    }
    QStringList idsAndPaths()
    {
        return raw().texts(QStringLiteral("SELECT id || ' ' || path FROM documents ORDER BY id;"));
    }

    TemporaryFolder m_folder;
    std::unique_ptr<SQLiteIndexStore> m_store;
    std::unique_ptr<RawDatabase> m_raw;
};

// Returns the SQLiteError message, or "(no error)" when the work finishes. Any other exception
// propagates to the test.
QString errorOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const SQLiteError &error) {
        return error.message();
    }
    return QStringLiteral("(no error)");
}

TEST_F(RootStoreTest, RootsListWholeComputerFirstAndRoundTripEveryField)
{
    const IndexRoot b = addRoot(QStringLiteral("/b"));
    const IndexRoot whole = addRoot(QStringLiteral("/"), IndexingMode::entireMac);
    IndexRoot a{QUuid::createUuid(), QStringLiteral("/a"), IndexingMode::folder, std::nullopt,
                std::numeric_limits<quint64>::max()};
    store().upsertRoot(a);
    // The whole-computer root comes first and the rest follow by path, whatever order they were
    // added in.
    EXPECT_EQ(store().fetchRoots(), (QList<IndexRoot>{whole, a, b}));
    EXPECT_EQ(raw().texts(QStringLiteral("SELECT id || ' ' || last_event_id FROM index_roots WHERE path = '/a';")),
              QStringList{a.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(" 18446744073709551615")});

    a.lastScanAt = 1'700'000'000.123456789;
    a.lastEventID.reset();
    store().upsertRoot(a);
    // A sub-microsecond scan time and a cleared event id come back exactly on re-upsert.
    EXPECT_EQ(store().fetchRoots().at(1), a);

    store().setLastScan(1.5, b.id);
    store().setLastEventID(1234567890123, b.id);
    // Setting the scan time of an unknown id neither throws nor changes any row.
    store().setLastScan(2.5, QUuid::createUuid());
    const IndexRoot stored = store().fetchRoots().at(2);
    EXPECT_EQ(stored.lastScanAt, 1.5);
    EXPECT_EQ(stored.lastEventID, 1234567890123u);

    const IndexRoot twin{QUuid::createUuid(), QStringLiteral("/b"), IndexingMode::folder, {}, {}};
    EXPECT_EQ(errorOf([&] { store().upsertRoot(twin); }), QStringLiteral("UNIQUE constraint failed: index_roots.path"));
}

TEST_F(RootStoreTest, OddEventIdsReadAsAbsentAndBadRowsAreRefused)
{
    const IndexRoot root = addRoot(QStringLiteral("/a"));
    // Non-numeric text, empty text, 2^64, a negative value, a leading space and NULL all read as
    // an absent event id rather than an error.
    for (const char *eventID : {"'abc'", "''", "'18446744073709551616'", "'-1'", "' 5'", "NULL"}) {
        SCOPED_TRACE(eventID);
        raw().execute(QStringLiteral("UPDATE index_roots SET last_event_id = %1;").arg(QString::fromUtf8(eventID)));
        EXPECT_FALSE(store().fetchRoots().at(0).lastEventID);
    }
    raw().execute(QStringLiteral("UPDATE index_roots SET last_scan_at = 'soon';"));
    EXPECT_FALSE(store().fetchRoots().at(0).lastScanAt);

    // A wrongly cased mode, a malformed id, a braced id and a blob path each make the whole fetch
    // fail. After each case the table is emptied and the root written again.
    for (const char *damage : {"mode = 'Folder'", "id = 'not-a-uuid'", "id = '{00000000-0000-0000-0000-000000000001}'",
                               "path = x'2f'"}) {
        SCOPED_TRACE(damage);
        raw().execute(QStringLiteral("UPDATE index_roots SET %1;").arg(QString::fromUtf8(damage)));
        EXPECT_EQ(errorOf([&] { store().fetchRoots(); }), QStringLiteral("Corrupt index root row"));
        raw().execute(QStringLiteral("DELETE FROM index_roots;"));
        store().upsertRoot(root);
    }
    EXPECT_EQ(store().fetchRoots().at(0).id, root.id);
}

TEST_F(RootStoreTest, RelocationRewritesPathsKeepsIdsAndClearsScanState)
{
    const QString old = base + QStringLiteral("/old");
    const QString moved = base + QStringLiteral("/new");
    const IndexRoot root = addRoot(old);
    addRoot(old + QStringLiteral("/nested"));
    addDocuments(old, {old, old + QStringLiteral("/a.txt"), old + QStringLiteral("/sub/b.pdf")});
    addDocuments(old + QStringLiteral("/nested"), {old + QStringLiteral("/nested/c.txt")});
    const QStringList idsBefore = ids();
    QHash<QString, qint64> pathIDs;
    for (const QString &name : {QString(), QStringLiteral("/a.txt"), QStringLiteral("/sub/b.pdf")})
        pathIDs.insert(old + name, idOf(old + name));

    // Unchanged path: nothing is written, the scan state stays.
    EXPECT_EQ(store().relocateRoot(root.id, old + QStringLiteral("/")), root);

    const IndexRoot relocated = store().relocateRoot(root.id, moved);
    EXPECT_EQ(relocated, (IndexRoot{root.id, moved, IndexingMode::folder, {}, {}}));
    // Documents owned by the moved root get rewritten paths. The nested root's document keeps its
    // old path and owner, because another root owns it.
    EXPECT_EQ(ownership(), (QStringList{moved + QStringLiteral(" <- ") + moved,
                                        moved + QStringLiteral("/a.txt <- ") + moved,
                                        moved + QStringLiteral("/sub/b.pdf <- ") + moved,
                                        old + QStringLiteral("/nested/c.txt <- ") + old + QStringLiteral("/nested")}));
    // Relocation updates rows in place, so every document keeps its id.
    EXPECT_EQ(ids(), idsBefore);
    for (const QString &name : {QString(), QStringLiteral("/a.txt"), QStringLiteral("/sub/b.pdf")})
        EXPECT_EQ(idOf(moved + name), pathIDs.value(old + name));
}

TEST_F(RootStoreTest, RelocationFailuresChangeNothing)
{
    const IndexRoot root = addRoot(base + QStringLiteral("/r"));
    const IndexRoot other = addRoot(base + QStringLiteral("/taken"));
    addDocuments(root.path, {root.path + QStringLiteral("/a.txt")});
    const QStringList roots = raw().texts(QStringLiteral("SELECT id || path || last_scan_at FROM index_roots;"));
    const QStringList documents = idsAndPaths();

    const QString notAbsolute = QStringLiteral("The new indexed location must be an absolute filesystem path");
    EXPECT_EQ(errorOf([&] { store().relocateRoot(QUuid::createUuid(), QStringLiteral("docs/new")); }), notAbsolute);
    // A path with an embedded NUL is refused the same way as a relative one.
    EXPECT_EQ(errorOf([&] { store().relocateRoot(root.id, QStringLiteral("/x") + QChar(u'\0') + u'y'); }),
              notAbsolute);
    EXPECT_EQ(errorOf([&] { store().relocateRoot(QUuid::createUuid(), QStringLiteral("/x")); }),
              QStringLiteral("The indexed location no longer exists"));
    EXPECT_EQ(errorOf([&] { store().relocateRoot(root.id, other.path); }),
              QStringLiteral("UNIQUE constraint failed: index_roots.path"));

    // A document recorded under the root but outside its path makes relocation stop before
    // anything is written.
    addDocuments(root.path, {QStringLiteral("/elsewhere/x.txt")});
    const QStringList withStray = idsAndPaths();
    EXPECT_EQ(errorOf([&] { store().relocateRoot(root.id, base + QStringLiteral("/moved")); }),
              QStringLiteral("An indexed file is outside its saved root; relocation was cancelled"));

    EXPECT_EQ(raw().texts(QStringLiteral("SELECT id || path || last_scan_at FROM index_roots;")), roots);
    EXPECT_EQ(idsAndPaths(), withStray);
    // The original documents remain, in front of the stray one, with their ids and paths
    // unchanged.
    EXPECT_EQ(withStray.mid(0, documents.size()), documents);
}

TEST_F(RootStoreTest, RemovingRootHandsDocumentsToTheMostSpecificRemainingRoot)
{
    const IndexRoot a = addRoot(QStringLiteral("/a"));
    addRoot(QStringLiteral("/a/b"));
    addRoot(QStringLiteral("/a/x_y"));
    addRoot(QStringLiteral("/"), IndexingMode::entireMac);
    // /a/bc.txt shares only a text prefix with /a/b, and /a/xzy/2.txt would match /a/x_y only if
    // the underscore were a wildcard. The expected owners show that neither counts as inside.
    addDocuments(QStringLiteral("/a"), {"/a", "/a/b", "/a/b/c.txt", "/a/bc.txt", "/a/x_y/1.txt", "/a/xzy/2.txt"});

    store().deleteRoot(a.id);
    EXPECT_EQ(ownership(), (QStringList{"/a <- /", "/a/b <- /a/b", "/a/b/c.txt <- /a/b", "/a/bc.txt <- /",
                                        "/a/x_y/1.txt <- /a/x_y", "/a/xzy/2.txt <- /"}));
    // All six texts remain: reassigned documents keep their content.
    EXPECT_EQ(raw().integer(QStringLiteral("SELECT COUNT(*) FROM document_content_fts;")), 6);
    EXPECT_EQ(store().fetchRoots().size(), 3);
    // Deleting an id that no longer exists does not throw.
    store().deleteRoot(a.id);
}

TEST_F(RootStoreTest, RemovingRootThatNobodyContainsDeletesItsDocumentsAndText)
{
    const IndexRoot a = addRoot(QStringLiteral("/a"));
    const IndexRoot keep = addRoot(QStringLiteral("/k"));
    addDocuments(a.path, {"/a/1.pdf", "/a/2.txt"});
    addDocuments(keep.path, {"/k/3.txt"});
    // Gives each of the three documents a page map, so the check below shows that a deleted
    // document's page map goes with it.
    raw().execute(QStringLiteral("INSERT INTO document_page_maps(document_id, map) SELECT id, '{}' FROM documents;"));

    store().deleteRoot(a.id);
    EXPECT_EQ(ownership(), QStringList{QStringLiteral("/k/3.txt <- /k")});
    EXPECT_EQ(raw().integer(QStringLiteral("SELECT COUNT(*) FROM document_content_fts;")), 1);
    EXPECT_EQ(raw().integer(QStringLiteral("SELECT COUNT(*) FROM document_page_maps;")), 1);
    EXPECT_EQ(store().fetchRoots(), QList<IndexRoot>{keep});
}

TEST_F(RootStoreTest, CheckpointSourcesAreUpperCasePdfAndImageTypesInAnyState)
{
    DocumentRecord failedPdf = documentAt(QStringLiteral("/r"), QStringLiteral("/r/a.PDF"));
    failedPdf.extractionStatus = ExtractionStatus::failed;
    DocumentRecord lowerCase = documentAt(QStringLiteral("/r"), QStringLiteral("/r/b.pdf"));
    lowerCase.fileType = QStringLiteral("pdf");
    // a.PDF is a failed PDF, b.pdf has a lower-case type, c.heic is an image and d.txt is text.
    // Only the upper-case PDF and the image are expected back.
    store().apply({upsertOf(failedPdf, QString()), upsertOf(lowerCase, QString()),
                   upsertOf(documentAt(QStringLiteral("/r"), QStringLiteral("/r/c.heic")), QString()),
                   upsertOf(documentAt(QStringLiteral("/r"), QStringLiteral("/r/d.txt")), QString())});
    QStringList paths = store().checkpointSourcePaths();
    paths.sort();
    EXPECT_EQ(paths, (QStringList{"/r/a.PDF", "/r/c.heic"}));
}

TEST_F(RootStoreTest, ReadOnlyStoreRefusesRootWrites)
{
    const IndexRoot root = addRoot(QStringLiteral("/a"));
    SQLiteIndexStore reader(databasePath(), true);
    // Each root write from the read-only store fails with SQLite's read-only message, and the
    // roots stay as the writable store left them.
    for (const auto &write : std::vector<std::function<void()>>{
             [&] { reader.upsertRoot(IndexRoot{QUuid::createUuid(), QStringLiteral("/b"), {}, {}, {}}); },
             [&] { reader.deleteRoot(root.id); },
             [&] { reader.relocateRoot(root.id, QStringLiteral("/c")); },
             [&] { reader.setLastEventID(5, root.id); }}) {
        EXPECT_EQ(errorOf(write), QStringLiteral("attempt to write a readonly database"));
    }
    EXPECT_EQ(reader.fetchRoots(), QList<IndexRoot>{root});
}

} // namespace
