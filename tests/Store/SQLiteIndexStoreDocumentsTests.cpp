/*
 * Tests how the index store writes, deletes, stamps and reads document rows, checking the results
 * over a second, plain SQLite connection. DocumentStoreTest opens the store lazily on a database
 * in a temporary folder and opens the plain connection only after it, so the schema exists when
 * that side reads. Most tests apply batches of IndexPersistenceOperation values and compare rows,
 * full-text matches or a snapshot of every table those operations touch. The equivalence tests
 * build two databases from the same operations, written two different ways, and require identical
 * contents.
 */
#include "Common/TemporaryFolder.h"
#include "DocumentFixtures.h"
#include "Model/SQLiteError.h"
#include "Model/TextUtilities.h"
#include "Query/SearchExcerpt.h"
#include "RawDatabase.h"
#include "Store/SQLiteIndexStore.h"

#include <QFile>

#include <memory>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

namespace {

class DocumentStoreTest : public ::testing::Test {
protected:
    QString databasePath() const { return m_folder.filePath(QStringLiteral("veltora.sqlite3")); }
    SQLiteIndexStore &store()
    {
        // Created on first use; false opens it writable, in contrast to the true used in
        // ReadOnlyStoreRefusesEveryWrite.
        if (!m_store)
            m_store = std::make_unique<SQLiteIndexStore>(databasePath(), false);
        return *m_store;
    }
    // A second, plain connection for looking at what the store wrote.
    const RawDatabase &raw()
    {
        // Opening the store first lets it create the file and schema before the plain connection
        // attaches.
        store();
        if (!m_raw)
            m_raw = std::make_unique<RawDatabase>(databasePath());
        return *m_raw;
    }
    void upsert(const QString &rootPath, const QStringList &paths, const QString &text = QStringLiteral("words"))
    {
        // All paths go into one batch, written by a single apply call.
        QList<IndexPersistenceOperation> operations;
        for (const QString &path : paths)
            operations.append(upsertOf(documentAt(rootPath, path), text));
        store().apply(operations);
    }
    QStringList paths() { return raw().texts(QStringLiteral("SELECT path FROM documents ORDER BY path;")); }
    // Paths of the documents whose full-text row matches the FTS5 expression.
    QStringList matching(const QString &expression)
    {
        // The expression sits inside a single-quoted SQL literal, so callers pass expressions
        // without single quotes.
        return raw().texts(QStringLiteral("SELECT d.path FROM document_content_fts f JOIN documents d ON d.id = "
                                          "f.rowid WHERE document_content_fts MATCH '%1' ORDER BY d.path;")
                               .arg(expression));
    }
    qint64 integer(const QString &sql) { return raw().integer(sql); }
    // Every row the document operations touch, in one text, to compare before and after.
    QStringList snapshot()
    {
        QStringList rows;
        // Covers documents, full-text text, page maps, digests and the search content version, so
        // a partial write or a skipped version bump shows up as a difference.
        for (const char *sql :
             {"SELECT id || '|' || path || '|' || last_seen_at || '|' || pending_deep_ocr FROM documents ORDER BY id;",
              "SELECT rowid || '|' || content FROM document_content_fts ORDER BY rowid;",
              "SELECT document_id || '|' || map FROM document_page_maps ORDER BY document_id;",
              "SELECT document_id || '|' || content_hash FROM file_content_hashes ORDER BY document_id;",
              "SELECT version FROM search_content_version;"})
            rows += raw().texts(QString::fromUtf8(sql));
        return rows;
    }
    static VerifiedFileContent digestOf(const DocumentRecord &document)
    {
        // A digest of 64 'a' characters for the record's size and a modification time of
        // 1'700'000'000 s plus 250'000'000 ns, that is 1'700'000'000.25; the digest test shows
        // documentAt's unchanged record matches this revision.
        VerifiedFileContent content;
        content.digest = QString(64, u'a');
        content.revision.file.size = document.size;
        content.revision.file.modifiedSeconds = 1'700'000'000;
        content.revision.file.modifiedNanoseconds = 250'000'000;
        return content;
    }

    TemporaryFolder m_folder;
    std::unique_ptr<SQLiteIndexStore> m_store;
    std::unique_ptr<RawDatabase> m_raw;
};

template<typename Error>
Error captured(const std::function<void()> &work)
{
    // Returns the first Error the work throws; any other exception type passes through, and
    // finishing without a throw fails the test through std::logic_error.
    try {
        work();
    } catch (const Error &error) {
        return error;
    }
    throw std::logic_error("the expected error was not raised");
}

TEST_F(DocumentStoreTest, EmptyBatchOpensNoTransaction)
{
    upsert(QStringLiteral("/r"), {QStringLiteral("/r/a.txt")});
    // Another connection holds the write lock: any transaction would have to wait for it.
    RawDatabase writer(databasePath());
    writer.execute(QStringLiteral("BEGIN IMMEDIATE;"));
    // The call returns while the other connection holds the write lock, so the empty batch started
    // no transaction; the rollback frees the lock for the read that follows.
    store().apply({});
    writer.execute(QStringLiteral("ROLLBACK;"));
    EXPECT_EQ(paths(), QStringList{QStringLiteral("/r/a.txt")});
}

TEST_F(DocumentStoreTest, FailureInsideBatchLeavesPreviousStateIntact)
{
    // /r/gone/x.txt gives the batch's folder delete something to remove, so undoing that delete is
    // visible.
    upsert(QStringLiteral("/r"), {QStringLiteral("/r/old.txt"), QStringLiteral("/r/gone/x.txt")});
    const QStringList before = snapshot();
    // The trigger refuses only bad.txt, the fourth operation, after an upsert, a seen update and a
    // delete have already run.
    raw().execute(QStringLiteral("CREATE TRIGGER refuse_bad BEFORE INSERT ON documents WHEN NEW.path = '/r/bad.txt' "
                                 "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;"));

    DocumentSeenUpdate seen;
    seen.path = QStringLiteral("/r/old.txt");
    seen.size = 99;
    seen.lastSeenAt = 1'800'000'000;
    const QList<IndexPersistenceOperation> batch{
        upsertOf(documentAt(QStringLiteral("/r"), QStringLiteral("/r/new.txt")), QStringLiteral("fresh")),
        IndexPersistenceOperation::markSeen(seen),
        IndexPersistenceOperation::deletePath(QStringLiteral("/r/gone")),
        upsertOf(documentAt(QStringLiteral("/r"), QStringLiteral("/r/bad.txt")), QStringLiteral("bad")),
        upsertOf(documentAt(QStringLiteral("/r"), QStringLiteral("/r/later.txt")), QStringLiteral("later")),
    };
    // The message is the trigger's own text, so the store passes SQLite's error message through.
    const SQLiteError error = captured<SQLiteError>([&] { store().apply(batch); });
    EXPECT_EQ(error.message(), QStringLiteral("injected failure"));
    EXPECT_EQ(snapshot(), before);

    // The store is usable again at once: the failed batch left no transaction open.
    raw().execute(QStringLiteral("DROP TRIGGER refuse_bad;"));
    // Replaying the same batch shows only the trigger refused it: old.txt keeps its row with the
    // seen size 99, and /r/gone/x.txt is removed.
    store().apply(batch);
    EXPECT_EQ(paths(), (QStringList{QStringLiteral("/r/bad.txt"), QStringLiteral("/r/later.txt"),
                                    QStringLiteral("/r/new.txt"), QStringLiteral("/r/old.txt")}));
    EXPECT_EQ(integer(QStringLiteral("SELECT size FROM documents WHERE path = '/r/old.txt';")), 99);
}

TEST_F(DocumentStoreTest, SeenUpdatesAmongOtherOperationsEachWriteOnlyTheirOwnValues)
{
    upsert(QStringLiteral("/r"), {QStringLiteral("/r/a.txt"), QStringLiteral("/r/b.txt")});
    // Each update derives its times from its size, so every row shows which update reached it:
    // size 11 gives 1'700'000'011 and 1'800'000'011.
    const auto seen = [](const char *path, qint64 size, std::optional<QString> fileIdentifier) {
        DocumentSeenUpdate update;
        update.path = QString::fromUtf8(path);
        update.size = size;
        update.modifiedAt = 1'700'000'000 + size;
        update.fileIdentifier = std::move(fileIdentifier);
        update.lastSeenAt = 1'800'000'000 + size;
        return IndexPersistenceOperation::markSeen(update);
    };
    // The second update has no file identifier: nothing of the first may stay bound.
    store().apply({
        seen("/r/a.txt", 11, QStringLiteral("inode-a")),
        upsertOf(documentAt(QStringLiteral("/r"), QStringLiteral("/r/c.txt")), QStringLiteral("fresh")),
        seen("/r/missing.txt", 33, QStringLiteral("inode-m")),
        seen("/r/b.txt", 22, std::nullopt),
    });
    // /r/missing.txt gained no row, so a seen update only changes documents that exist, and b's
    // identifier reads back as null.
    EXPECT_EQ(raw().texts(QStringLiteral("SELECT path || '|' || size || '|' || CAST(modified_at AS INTEGER) || '|' || "
                                         "IFNULL(file_identifier, 'null') || '|' || CAST(last_seen_at AS INTEGER) "
                                         "FROM documents WHERE path != '/r/c.txt' ORDER BY path;")),
              (QStringList{QStringLiteral("/r/a.txt|11|1700000011|inode-a|1800000011"),
                           QStringLiteral("/r/b.txt|22|1700000022|null|1800000022")}));
    EXPECT_EQ(matching(QStringLiteral("fresh")), QStringList{QStringLiteral("/r/c.txt")});
}

// Lists whose seen updates share a statement where they follow each other; each must leave
// the rows exactly as writing its operations one at a time does.
TEST_F(DocumentStoreTest, SeenUpdatesWrittenTogetherEqualThemWrittenOneByOne)
{
    // Odd sizes leave the volume identifier absent and even ones set it, so neighbouring updates
    // differ in which values are null.
    const auto seen = [](const QString &path, qint64 size, std::optional<QString> fileIdentifier = std::nullopt) {
        DocumentSeenUpdate update;
        update.path = path;
        update.size = size;
        update.modifiedAt = 1'700'000'000.25 + double(size);
        update.volumeIdentifier = size % 2 == 0 ? std::optional<QString>(QStringLiteral("volume")) : std::nullopt;
        update.fileIdentifier = std::move(fileIdentifier);
        update.lastSeenAt = 1'800'000'000.5 + double(size);
        return IndexPersistenceOperation::markSeen(update);
    };
    // What the seeded rows already hold, seen again later.
    const auto seenAgain = [](const QString &path, double lastSeenAt) {
        // Repeats the seeded row's size and modification time, so only last_seen_at differs.
        const DocumentRecord stored = documentAt(QStringLiteral("/r"), path);
        DocumentSeenUpdate update;
        update.path = path;
        update.size = stored.size;
        update.modifiedAt = stored.modifiedAt;
        update.lastSeenAt = lastSeenAt;
        return IndexPersistenceOperation::markSeen(update);
    };
    const auto fresh = [](const QString &path) {
        return upsertOf(documentAt(QStringLiteral("/r"), path), QStringLiteral("fresh"));
    };
    // 700 updates that move only the last-seen time.
    QList<IndexPersistenceOperation> unchanged;
    for (int index = 0; index < 700; ++index)
        unchanged.append(seenAgain(QStringLiteral("/r/many/%1.txt").arg(index), 1'800'000'000.5));
    QList<IndexPersistenceOperation> many;
    // 1200 updates over 700 paths: indexes 700 to 1199 revisit paths 0 to 499, so a later update
    // must win over an earlier one for the same path.
    for (int index = 0; index < 1200; ++index)
        many.append(seen(QStringLiteral("/r/many/%1.txt").arg(index % 700), index, QString::number(index)));
    const QList<std::pair<const char *, QList<IndexPersistenceOperation>>> cases = {
        {"a path seen twice in a row", {seen(QStringLiteral("/r/a.txt"), 1), seen(QStringLiteral("/r/a.txt"), 2)}},
        {"seen, then written anew",
         {seen(QStringLiteral("/r/a.txt"), 3, QStringLiteral("i")), fresh(QStringLiteral("/r/a.txt")),
          seen(QStringLiteral("/r/b.txt"), 4)}},
        {"written anew, then seen", {fresh(QStringLiteral("/r/a.txt")), seen(QStringLiteral("/r/a.txt"), 5)}},
        {"seen, then deleted with its folder",
         {seen(QStringLiteral("/r/sub/c.txt"), 6), seen(QStringLiteral("/r/b.txt"), 7),
          IndexPersistenceOperation::deletePath(QStringLiteral("/r/sub")), seen(QStringLiteral("/r/sub/c.txt"), 8)}},
        {"unknown paths among known ones",
         {seen(QStringLiteral("/r/missing.txt"), 9), seen(QStringLiteral("/r/b.txt"), 10, QStringLiteral("j"))}},
        {"more updates than one statement binds, with repeats", many},
        {"only the last-seen time moves", unchanged},
        {"some rows change more than their last-seen time",
         {seenAgain(QStringLiteral("/r/a.txt"), 1'800'000'000.5), seen(QStringLiteral("/r/b.txt"), 11),
          seenAgain(QStringLiteral("/r/sub/c.txt"), 1'800'000'001.5), seenAgain(QStringLiteral("/r/gone.txt"), 3)}},
    };
    // Every case seeds the same known paths, including the 700 under /r/many.
    QStringList known = {QStringLiteral("/r/a.txt"), QStringLiteral("/r/b.txt"), QStringLiteral("/r/sub/c.txt")};
    for (int index = 0; index < 700; ++index)
        known.append(QStringLiteral("/r/many/%1.txt").arg(index));
    const QString rows = QStringLiteral(
        "SELECT id || '|' || path || '|' || size || '|' || printf('%.6f', modified_at) || '|' || "
        "IFNULL(volume_identifier, 'null') || '|' || IFNULL(file_identifier, 'null') || '|' || "
        "printf('%.6f', last_seen_at) || '|' || extraction_status FROM documents ORDER BY path;");
    for (const auto &[name, operations] : cases) {
        QList<IndexPersistenceOperation> seeded;
        for (const QString &path : known)
            seeded.append(upsertOf(documentAt(QStringLiteral("/r"), path), QStringLiteral("words")));
        // The files are named after the case, so every case begins with two empty databases.
        const QString together = m_folder.filePath(QStringLiteral("together-%1.sqlite3").arg(name));
        const QString oneByOne = m_folder.filePath(QStringLiteral("one-by-one-%1.sqlite3").arg(name));
        {
            // Both stores close at the end of this block, before the plain connections read the
            // files.
            SQLiteIndexStore first(together, false);
            first.apply(seeded);
            first.apply(operations);
            SQLiteIndexStore second(oneByOne, false);
            second.apply(seeded);
            // One apply per operation gives the reference result.
            for (const IndexPersistenceOperation &operation : operations)
                second.apply({operation});
        }
        const RawDatabase written(together);
        const RawDatabase expected(oneByOne);
        EXPECT_EQ(written.texts(rows), expected.texts(rows)) << name;
        // The content version must advance as often in both, not only reach the same rows.
        EXPECT_EQ(written.integer(QStringLiteral("SELECT version FROM search_content_version;")),
                  expected.integer(QStringLiteral("SELECT version FROM search_content_version;")))
            << name;
    }
}

// A batch's new full-text rows are written after its other statements; the statements in
// list order are what that is held against. What the store holds must be the same row for
// row and term for term, whichever way the full-text tables got there.
TEST_F(DocumentStoreTest, ABatchStoresWhatItsStatementsInListOrderStore)
{
    const QStringList words = {QStringLiteral("lease"), QStringLiteral("tenant"), QStringLiteral("Müller"),
                               QStringLiteral("renewal"), QStringLiteral("clause"), QStringLiteral("café"),
                               QStringLiteral("2026"), QStringLiteral("deposit"), QStringLiteral("ÉCOLE")};
    // A text has 5 plus seed mod 23 words; every eleventh seed, 0 included, also gets an embedded
    // NUL.
    const auto textOf = [&](int seed) {
        QStringList text;
        for (int index = 0; index < 5 + seed % 23; ++index)
            text.append(words[(seed * 7 + index * 3) % words.size()]);
        if (seed % 11 == 0)
            text.append(QStringLiteral("nul\u0000inside"));
        return text.join(u' ');
    };
    // The seed varies the optional parts too: pendingDeepOCR is absent when seed mod 3 is 0, true
    // at 1 and false at 2; every fourth seed gets a two-page map whose second span is complete
    // every eighth seed; every fifth gets a digest.
    const auto upsertAt = [&](const QString &path, int seed) {
        DocumentRecord document = documentAt(QStringLiteral("/r"), path);
        document.size = 1000 + seed;
        IndexedDocumentMutation mutation;
        mutation.document = document;
        mutation.text = textOf(seed);
        if (seed % 3 != 0)
            mutation.pendingDeepOCR = seed % 3 == 1;
        if (seed % 4 == 0)
            mutation.pageMap = DocumentPageMap {2, {{1, 0, 5, true}, {2, 6, 3, seed % 8 == 0}}};
        if (seed % 5 == 0)
            mutation.verifiedContent = digestOf(document);
        return IndexPersistenceOperation::upsert(std::move(mutation));
    };
    const auto path = [](const char *folder, int index) {
        return QStringLiteral("/r/%1/file %2.txt").arg(QString::fromLatin1(folder)).arg(index);
    };

    QList<QList<IndexPersistenceOperation>> batches;
    QList<IndexPersistenceOperation> firstBatch;
    // Forty upserts alternate between folder b for even indexes and folder a for odd ones.
    for (int index = 0; index < 40; ++index)
        firstBatch.append(upsertAt(path(index % 2 ? "a" : "b", index), index));
    batches.append(firstBatch);
    // Size 1001 matches what seed 1 gave /r/a/file 1.txt in the first batch.
    DocumentSeenUpdate seen;
    seen.path = path("a", 1);
    seen.size = 1001;
    seen.modifiedAt = 1'700'000'000.25;
    seen.lastSeenAt = 1'800'000'000;
    batches.append({
        // New and known paths, a new one written twice, and folders deleted right after
        // documents written in the same batch.
        upsertAt(path("c", 1), 101),
        upsertAt(path("c", 2), 102),
        IndexPersistenceOperation::deletePath(QStringLiteral("/r/c")),
        upsertAt(path("a", 3), 103),
        upsertAt(path("d", 1), 104),
        upsertAt(path("d", 1), 105),
        IndexPersistenceOperation::markSeen(seen),
        upsertAt(path("c", 3), 106),
        IndexPersistenceOperation::deletePath(path("b", 2)),
        upsertAt(path("b", 2), 107),
        upsertAt(path("e", 1), 108),
    });

    const QString inListOrder = m_folder.filePath(QStringLiteral("in-list-order.sqlite3"));
    const QString deferred = m_folder.filePath(QStringLiteral("deferred.sqlite3"));
    {
        // setBatchesWrittenAsDesigned(true) makes the reference database; the default store
        // receives identical batches.
        SQLiteIndexStore designed(inListOrder, false);
        designed.setBatchesWrittenAsDesigned(true);
        SQLiteIndexStore store(deferred, false);
        for (const QList<IndexPersistenceOperation> &batch : batches) {
            designed.apply(batch);
            store.apply(batch);
        }
    }

    // Every row of the tables beside the full-text ones, and each full-text table's terms
    // with every document, column and place they occur at.
    const auto contents = [](const QString &database) {
        auto raw = std::make_unique<RawDatabase>(database);
        // The plain connection gets SearchExcerpt's registrations before it touches the full-text
        // tables.
        SearchExcerpt::registerOn(raw->handle());
        QStringList rows;
        for (const char *table : {"document_content_fts", "document_written_fts", "document_name_fts"}) {
            // FTS5's integrity-check command reports an error when a table's index disagrees with
            // its content.
            raw->execute(QStringLiteral("INSERT INTO %1(%1) VALUES ('integrity-check');").arg(QLatin1String(table)));
            // An fts5vocab table of type instance lists each term occurrence with its document,
            // column and offset.
            raw->execute(QStringLiteral("CREATE VIRTUAL TABLE temp.%1_terms USING fts5vocab(main, '%1', 'instance');")
                             .arg(QLatin1String(table)));
            rows += raw->texts(QStringLiteral("SELECT '%1|' || term || '|' || doc || '|' || IFNULL(col, '') || '|' || "
                                              "IFNULL(offset, '') FROM temp.%1_terms;")
                                   .arg(QLatin1String(table)));
        }
        for (const char *sql : {
                 "SELECT id || '|' || path || '|' || size || '|' || pending_deep_ocr || '|' || extraction_status "
                 "FROM documents ORDER BY id;",
                 "SELECT id || '|' || c0 || '|' || c1 FROM document_content_fts_content ORDER BY id;",
                 "SELECT id || '|' || hex(sz) FROM document_content_fts_docsize ORDER BY id;",
                 "SELECT id || '|' || c0 FROM document_name_fts_content ORDER BY id;",
                 "SELECT document_id || '|' || map FROM document_page_maps ORDER BY document_id;",
                 "SELECT document_id || '|' || content_hash FROM file_content_hashes ORDER BY document_id;",
                 "SELECT id || '|' || document_id FROM search_document_changes ORDER BY id;",
                 "SELECT version FROM search_content_version;",
             })
            rows += raw->texts(QString::fromUtf8(sql));
        return rows;
    };
    const QStringList expected = contents(inListOrder);
    // More than a thousand rows show the comparison is not between two nearly empty databases.
    EXPECT_GT(expected.size(), 1000);
    // Joined into one string so a failure prints both contents whole.
    EXPECT_EQ(contents(deferred).join(u'\n').toStdString(), expected.join(u'\n').toStdString());
}

TEST_F(DocumentStoreTest, UpsertOfKnownPathKeepsRowAndReplacesTextPageMapAndDigest)
{
    DocumentRecord document = documentAt(QStringLiteral("/r"), QStringLiteral("/r/a.pdf"));
    // The first write carries pendingDeepOCR true, a digest and a one-page map.
    IndexedDocumentMutation first{document, QStringLiteral("original wording"), true, digestOf(document),
                                  DocumentPageMap{1, {{1, 0, 16, true}}}};
    store().apply({IndexPersistenceOperation::upsert(first)});
    const qint64 id = integer(QStringLiteral("SELECT id FROM documents;"));
    ASSERT_EQ(integer(QStringLiteral("SELECT pending_deep_ocr FROM documents;")), 1);
    ASSERT_EQ(integer(QStringLiteral("SELECT COUNT(*) FROM document_page_maps;")), 1);
    const qint64 version = integer(QStringLiteral("SELECT version FROM search_content_version;"));

    // The record's own id is ignored: the row is found by its path.
    document.id = 12345;
    document.size = 2000;
    // The second write carries no page map or digest and a size of 2000 instead of the original.
    store().apply({upsertOf(document, QStringLiteral("replacement wording"))});

    // The same id and a single full-text row show the text was replaced in place, while the
    // pending flag keeps its 1.
    EXPECT_EQ(integer(QStringLiteral("SELECT id FROM documents;")), id);
    EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(*) FROM document_content_fts;")), 1);
    EXPECT_EQ(matching(QStringLiteral("original")), QStringList());
    EXPECT_EQ(matching(QStringLiteral("replacement")), QStringList{QStringLiteral("/r/a.pdf")});
    EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(*) FROM document_page_maps;")), 0);
    EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(*) FROM file_content_hashes;")), 0);
    EXPECT_EQ(integer(QStringLiteral("SELECT pending_deep_ocr FROM documents;")), 1);
    // Replacing text raises the search content version.
    EXPECT_GT(integer(QStringLiteral("SELECT version FROM search_content_version;")), version);
    EXPECT_EQ(store().fetchDocument(QStringLiteral("/r/a.pdf"))->size, 2000);
}

TEST_F(DocumentStoreTest, OnlyRenameThatChangesLetterCaseKeepsTheRow)
{
    // Files on disk: Report.pdf is the upserted name; report.pdf, when present, is a hard
    // link to it, so both names share the volume and file identifiers.
    enum class OldName { gone, hardLink };
    struct Case {
        const char *name;
        const char *storedName;
        OldName oldName;
        qint64 expectedRows;
    };
    const Case cases[] = {
        {"renamed in place", "report.pdf", OldName::gone, 1},
        {"second link to the same file", "report.pdf", OldName::hardLink, 2},
        {"moved to another folder", "old/Report.pdf", OldName::gone, 2},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case gets its own folder and database, so the first row's id is the only earlier
        // one.
        TemporaryFolder folder;
        const QString root = folder.filePath(QStringLiteral("v"));
        const QString current = folder.write(QStringLiteral("v/Report.pdf"), "pdf bytes");
        const QString storedPath = root + u'/' + QString::fromUtf8(testCase.storedName);
        if (testCase.oldName == OldName::hardLink) {
            ASSERT_EQ(::link(QFile::encodeName(current).constData(), QFile::encodeName(storedPath).constData()), 0);
        }
        SQLiteIndexStore caseStore(folder.filePath(QStringLiteral("veltora.sqlite3")), false);
        DocumentRecord stored = documentAt(root, storedPath);
        // The renamed record keeps these identifiers, so only the path differs between the two
        // writes.
        stored.volumeIdentifier = QStringLiteral("volume-1");
        stored.fileIdentifier = QStringLiteral("42");
        caseStore.apply({upsertOf(stored, QStringLiteral("text"))});
        const qint64 id = caseStore.fetchDocument(stored.path)->id.value();

        DocumentRecord renamed = stored;
        renamed.path = current;
        // The row is reused only in the first case, where the names differ in letter case alone
        // and the old name no longer exists on disk; a surviving hard link or another folder gets
        // a new row.
        caseStore.apply({upsertOf(renamed, QStringLiteral("text"))});
        // The next scan meets every name that exists; no row moves between them.
        if (testCase.oldName == OldName::hardLink)
            caseStore.apply({upsertOf(stored, QStringLiteral("text")), upsertOf(renamed, QStringLiteral("text"))});

        const QHash<QString, DocumentRecord> found = caseStore.fetchDocuments({stored.path, renamed.path});
        EXPECT_EQ(found.size(), testCase.expectedRows);
        // A new row takes the next id, id + 1, since the database held only the earlier row.
        EXPECT_EQ(found.value(renamed.path).id, testCase.expectedRows == 1 ? id : id + 1);
        if (testCase.expectedRows == 2) {
            EXPECT_EQ(found.value(stored.path).id, id);
        }
    }
}

TEST_F(DocumentStoreTest, DigestIsStoredOnlyForIndexedDocumentOfTheSameRevision)
{
    struct Case {
        const char *name;
        ExtractionStatus status;
        std::optional<bool> pending;
        qint64 sizeChange;
        double modifiedChange;
        std::optional<qint64> textVerified; // absent: no digest row
    };
    // An absent textVerified expects no digest row; 1 means verified text and 0 unverified. A size
    // change or a time change of 2e-6 s misses the digest's revision, while 5e-7 s still matches
    // it.
    const Case cases[] = {
        {"failed", ExtractionStatus::failed, false, 0, 0, std::nullopt},
        {"final text", ExtractionStatus::indexed, false, 0, 0, 1},
        {"flag absent", ExtractionStatus::indexed, std::nullopt, 0, 0, 0},
        {"awaits OCR", ExtractionStatus::indexed, true, 0, 0, 0},
        {"other size", ExtractionStatus::indexed, false, 1, 0, std::nullopt},
        {"two microseconds later", ExtractionStatus::indexed, false, 0, 2e-6, std::nullopt},
        {"half a microsecond later", ExtractionStatus::indexed, false, 0, 5e-7, 1},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        DocumentRecord document = documentAt(QStringLiteral("/r"), QStringLiteral("/r/Scan.PDF"));
        document.extractionStatus = testCase.status;
        // Taken before the changes below, so the digest describes the unchanged revision.
        VerifiedFileContent digest = digestOf(document);
        document.size += testCase.sizeChange;
        document.modifiedAt += testCase.modifiedChange;
        // Every case uses the same path in the shared store, so each upsert replaces the previous
        // case's row and digest.
        store().apply({IndexPersistenceOperation::upsert({document, QStringLiteral("t"), testCase.pending, digest, {}})});

        const QStringList rows = raw().texts(QStringLiteral(
            "SELECT content_hash || '|' || file_type || '|' || indexed_at || '|' || parser_version || '|' || "
            "text_verified FROM file_content_hashes;"));
        if (!testCase.textVerified) {
            EXPECT_TRUE(rows.isEmpty());
            continue;
        }
        // file_type is the lower-cased extension of Scan.PDF; indexed_at and parser_version come
        // from the record.
        EXPECT_EQ(rows, QStringList{QString(64, u'a') + QStringLiteral("|pdf|1700000100.5|plain-v1|")
                                    + QString::number(*testCase.textVerified)});
        // The revision is stored as compact JSON: an object with no spaces.
        const QString json = raw().texts(QStringLiteral("SELECT revision FROM file_content_hashes;")).value(0);
        EXPECT_TRUE(json.startsWith(u'{') && !json.contains(u' ')) << json.toStdString();
    }
}

TEST_F(DocumentStoreTest, PendingFlagForUnknownIdIsNoError)
{
    upsert(QStringLiteral("/r"), {QStringLiteral("/r/a.txt")});
    const qint64 id = integer(QStringLiteral("SELECT id FROM documents;"));
    // An id with no row changes nothing and raises no error.
    store().setPendingDeepOCR(true, id + 100);
    EXPECT_EQ(integer(QStringLiteral("SELECT pending_deep_ocr FROM documents;")), 0);
    store().setPendingDeepOCR(true, id);
    EXPECT_EQ(integer(QStringLiteral("SELECT pending_deep_ocr FROM documents;")), 1);
}

TEST_F(DocumentStoreTest, DeletingAtOrUnderTakesEveryPathLiterally)
{
    struct Case {
        QString deleted;
        QStringList removed;
        QStringList kept;
    };
    // Removed rows are the named path and paths under it. Kept rows share only a prefix, would
    // match if LIKE or GLOB wildcards, quotes or backslashes were read as patterns, differ in
    // letter case, or spell a name with other code points.
    const QList<Case> cases{
        {"/a/b", {"/a/b", "/a/b/c.txt", "/a/b/d/e.pdf"}, {"/a/bc.txt", "/a/c/b"}},
        {"/a/100%_done", {"/a/100%_done/x"}, {"/a/100xxdone/x", "/a/100%_done2"}},
        {"/q/it's \"quoted\"", {"/q/it's \"quoted\"/x"}, {"/q/its"}},
        {"/w\\dir", {"/w\\dir", "/w\\dir/x"}, {"/w\\\\dir/x", "/wxdir/x"}},
        {"/c/Docs", {"/c/Docs", "/c/Docs/x"}, {"/c/docs", "/c/docs/x", "/c/DOCS/y"}},
        {"/g/[x]*?", {"/g/[x]*?/f"}, {"/g/x/f", "/g/[x]ab/f", "/g/x*?/f"}},
        // Composed and decomposed spellings are two names; so are the bytes of a Latin-1
        // name read as UTF-8 and a name holding the replacement character.
        {"/n/caf\u00e9", {"/n/caf\u00e9/x"}, {"/n/cafe\u0301/x", "/n/CAF\u00c9/x"}},
        {"/m/\u00c3\u00a9t\u00e9", {"/m/\u00c3\u00a9t\u00e9/a"}, {"/m/\ufffdt\u00e9/a"}},
        {"/", {"/", "/a", "/b/c"}, {}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.deleted.toStdString());
        // Each case inserts its paths, deletes, then clears everything with "/" so the next case
        // starts empty.
        upsert(QStringLiteral("/"), testCase.removed + testCase.kept);
        // The return value is the number of documents removed.
        EXPECT_EQ(store().deleteDocuments(testCase.deleted), testCase.removed.size());
        QStringList kept = testCase.kept;
        kept.sort();
        EXPECT_EQ(paths(), kept);
        // Full-text rows are removed along with their documents.
        EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(*) FROM document_content_fts;")), kept.size());
        store().deleteDocuments(QStringLiteral("/"));
    }
}

TEST_F(DocumentStoreTest, MissingDocumentsAreThoseSeenStrictlyBefore)
{
    upsert(QStringLiteral("/r"), {QStringLiteral("/r/a"), QStringLiteral("/r/b")});
    upsert(QStringLiteral("/other"), {QStringLiteral("/other/c")});
    raw().execute(QStringLiteral("UPDATE documents SET last_seen_at = 10 WHERE path IN ('/r/a', '/other/c');"));
    raw().execute(QStringLiteral("UPDATE documents SET last_seen_at = 20 WHERE path = '/r/b';"));

    // A cutoff equal to last_seen_at removes nothing; 15 exceeds /r/a's 10. /other/c is as old but
    // lies outside /r.
    EXPECT_EQ(store().deleteMissingDocuments(QStringLiteral("/r"), 10.0), 0);
    EXPECT_EQ(store().deleteMissingDocuments(QStringLiteral("/r"), 15.0), 1);
    EXPECT_EQ(paths(), (QStringList{QStringLiteral("/other/c"), QStringLiteral("/r/b")}));
    // The remaining documents still have their full-text rows, and the deleted one has none.
    EXPECT_EQ(matching(QStringLiteral("words")), paths());
}

TEST_F(DocumentStoreTest, MissingDocumentsWithinPrefixWithOrWithoutSlash)
{
    const QStringList all{"/r/sub", "/r/sub/a", "/r/sub/deep/b", "/r/subway/x", "/r/other"};
    for (const QString &prefix : {QStringLiteral("/r/sub/"), QStringLiteral("/r/sub")}) {
        SCOPED_TRACE(prefix.toStdString());
        upsert(QStringLiteral("/r"), all);
        raw().execute(QStringLiteral("UPDATE documents SET last_seen_at = 1;"));
        // Only documents under the prefix folder go, whether or not it ends in a slash: /r/sub
        // itself and /r/subway/x stay.
        EXPECT_EQ(store().deleteMissingDocuments(QStringLiteral("/r"), prefix, 2.0), 2);
        EXPECT_EQ(paths(), (QStringList{"/r/other", "/r/sub", "/r/subway/x"}));
        store().deleteDocuments(QStringLiteral("/r"));
    }
}

TEST_F(DocumentStoreTest, PreservingStampsDisabledTypesAndUnreadableFolders)
{
    upsert(QStringLiteral("/r"),
           {"/r/a.TXT", "/r/b.md", "/r/c.PDF", "/r/d.docx", "/r/100%/e.PDF", "/r/100x/f.PDF", "/r/sub/g.PDF"});
    upsert(QStringLiteral("/s"), {"/s/h.txt"});
    const QString stamped = QStringLiteral("SELECT path FROM documents WHERE last_seen_at = %1 ORDER BY path;");

    // Stamps documents under /r whose extension is not enabled, compared in any letter case: the
    // .PDF and .docx files stay unstamped, and /s lies outside the root.
    store().preserveDisabledDocuments(QStringLiteral("/r"), {QStringLiteral("pdf"), QStringLiteral("docx")}, 5.0);
    EXPECT_EQ(raw().texts(stamped.arg(5)), (QStringList{"/r/a.TXT", "/r/b.md"}));
    // An empty enabled set stamps all seven documents under /r.
    store().preserveDisabledDocuments(QStringLiteral("/r"), {}, 6.0);
    EXPECT_EQ(raw().texts(stamped.arg(6)).size(), 7);

    // Stamps each path and everything under it; the % is literal, so /r/100x/f.PDF is not stamped.
    store().preserveDocuments({QStringLiteral("/r/100%"), QStringLiteral("/r/sub/g.PDF")}, 7.0);
    EXPECT_EQ(raw().texts(stamped.arg(7)), (QStringList{"/r/100%/e.PDF", "/r/sub/g.PDF"}));
    // Letter case must match: /r/SUB stamps nothing.
    store().preserveDocuments({QStringLiteral("/r/SUB")}, 7.5);
    EXPECT_TRUE(raw().texts(stamped.arg(7.5)).isEmpty());
    // / stamps all eight documents, across both roots.
    store().preserveDocuments({QStringLiteral("/")}, 8.0);
    EXPECT_EQ(raw().texts(stamped.arg(8)).size(), 8);
}

TEST_F(DocumentStoreTest, FetchingManyPathsReturnsOneRecordPerStoredPath)
{
    QStringList stored;
    QStringList asked;
    // Every third path, starting at index 0, is asked for but never stored.
    for (int index = 0; index < 450; ++index) {
        const QString path = QStringLiteral("/r/%1.txt").arg(index);
        asked.append(path);
        if (index % 3 != 0)
            stored.append(path);
    }
    upsert(QStringLiteral("/r"), stored);
    const QHash<QString, DocumentRecord> found = store().fetchDocuments(asked);
    // Paths without a row are left out of the hash rather than given empty records.
    EXPECT_EQ(found.size(), stored.size());
    for (const QString &path : stored)
        EXPECT_EQ(found.value(path).path, path);
    EXPECT_TRUE(store().fetchDocuments({}).isEmpty());
    EXPECT_FALSE(store().fetchDocument(QStringLiteral("/r/0.txt")));
}

TEST_F(DocumentStoreTest, RecordReadsBackExactlyAndOddRowsAreRefused)
{
    DocumentRecord document = documentAt(QStringLiteral("/r"), QStringLiteral("/r/a.txt"));
    // Dates that a round trip through text or milliseconds would change.
    document.modifiedAt = 1'700'000'000.123456789;
    document.lastIndexedAt = 1'700'000'000.000000119;
    document.lastSeenAt = 0.1 + 0.2;
    document.volumeIdentifier = QStringLiteral("volume");
    document.errorMessage = QStringLiteral("note");
    document.extractionStatus = ExtractionStatus::skipped;
    document.fingerprint.clear();
    store().apply({upsertOf(document, QString())});
    DocumentRecord read = store().fetchDocument(document.path).value();
    EXPECT_TRUE(read.id.has_value());
    read.id.reset();
    // With the id cleared, every field equals what was written, the dates to the last bit.
    EXPECT_EQ(read, document);

    // NULL reads as an absent message, and an integer modified_at reads as the same double.
    raw().execute(QStringLiteral("UPDATE documents SET error_message = NULL, modified_at = 1700000000;"));
    read = store().fetchDocument(document.path).value();
    EXPECT_FALSE(read.errorMessage);
    EXPECT_EQ(read.modifiedAt, 1'700'000'000.0);

    // Values the schema lets through but the record cannot hold.
    for (const char *damage : {"modified_at = 'yesterday'", "extraction_status = 'Indexed'", "parser_version = x'00'",
                               "root_path = x'2f'"}) {
        SCOPED_TRACE(damage);
        raw().execute(QStringLiteral("UPDATE documents SET %1;").arg(QString::fromUtf8(damage)));
        const SQLiteError error = captured<SQLiteError>([&] { store().fetchDocument(document.path); });
        EXPECT_EQ(error.message(), QStringLiteral("Corrupt document row"));
        // Writing the record again repairs the row before the next damage.
        store().apply({upsertOf(document, QString())});
    }
}

TEST_F(DocumentStoreTest, TextsWithNulAndAtTheCapAreStoredWholeWithNulAsBlank)
{
    const QString withNul = QStringLiteral("before") + QChar(u'\0') + QStringLiteral("after");
    QString huge;
    huge.reserve(TextUtilities::extractedTextCharacterLimit);
    const QString last = QStringLiteral("finalword");
    // Each chunk is ten characters; the loop stops once no room remains for another chunk plus the
    // last word, and spaces then pad so finalword ends exactly at the limit.
    while (huge.size() + 10 + last.size() <= TextUtilities::extractedTextCharacterLimit)
        huge += QStringLiteral("lorem %1 ").arg(huge.size() % 1000, 3, 10, QChar(u'0'));
    huge += QString(TextUtilities::extractedTextCharacterLimit - huge.size() - last.size(), u' ') + last;
    ASSERT_EQ(huge.size(), TextUtilities::extractedTextCharacterLimit);
    store().apply({upsertOf(documentAt(QStringLiteral("/r"), QStringLiteral("/r/nul.txt")), withNul),
                   upsertOf(documentAt(QStringLiteral("/r"), QStringLiteral("/r/huge.txt")), huge)});

    EXPECT_EQ(matching(QStringLiteral("after")), QStringList{QStringLiteral("/r/nul.txt")});
    // The NUL is stored as a space, so the two words are separate terms.
    EXPECT_EQ(store().content(store().fetchDocument(QStringLiteral("/r/nul.txt"))->id.value()),
              QStringLiteral("before after"));
    // The stored UTF-8 byte length equals the input's, so a text exactly at the cap is kept whole.
    EXPECT_EQ(integer(QStringLiteral("SELECT length(CAST(content AS BLOB)) FROM document_content_fts WHERE rowid = "
                                     "(SELECT id FROM documents WHERE path = '/r/huge.txt');")),
              huge.toUtf8().size());
    // The final word, at the very end of the text, is still indexed.
    EXPECT_EQ(matching(QStringLiteral("finalwo*")), QStringList{QStringLiteral("/r/huge.txt")});
}

TEST_F(DocumentStoreTest, ReadOnlyStoreRefusesEveryWrite)
{
    upsert(QStringLiteral("/r"), {QStringLiteral("/r/a.txt")});
    const QStringList before = snapshot();
    // true opens the same database read-only.
    SQLiteIndexStore reader(databasePath(), true);
    const std::vector<std::function<void()>> writes{
        [&] { reader.apply({upsertOf(documentAt(QStringLiteral("/r"), QStringLiteral("/r/b.txt")), "x")}); },
        [&] { reader.deleteDocuments(QStringLiteral("/r")); },
        [&] { reader.deleteMissingDocuments(QStringLiteral("/r"), 1e12); },
        [&] { reader.preserveDisabledDocuments(QStringLiteral("/r"), {}, 1.0); },
        [&] { reader.setPendingDeepOCR(true, 1); },
    };
    for (const auto &write : writes) {
        const SQLiteError error = captured<SQLiteError>(write);
        // Masking with 0xff keeps SQLite's primary result code, so any extended read-only code
        // also passes.
        EXPECT_EQ(error.code() & 0xff, SQLITE_READONLY) << error.message().toStdString();
    }
    // No write got through, and reads still work on the read-only store.
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(reader.fetchDocument(QStringLiteral("/r/a.txt"))->path, QStringLiteral("/r/a.txt"));
}

} // namespace
