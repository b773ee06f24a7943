/*
 * Checks that document_name_fts holds the same rowid and file_name pairs as document_content_fts
 * after every kind of write. It also checks that opening a database whose name table was dropped
 * fills that table again. The fixture opens the store lazily, so closing it and calling store()
 * again reopens the same file, and RawDatabase reads both tables beside it.
 */
#include "Common/TemporaryFolder.h"
#include "DocumentFixtures.h"
#include "RawDatabase.h"
#include "Store/DatabaseResetOutcome.h"
#include "Store/SQLiteIndexStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class DocumentNameIndexTest : public ::testing::Test {
protected:
    QString databasePath() const { return m_folder.filePath(QStringLiteral("index.sqlite3")); }

    SQLiteIndexStore &store()
    {
        if (!m_store)
            m_store = std::make_unique<SQLiteIndexStore>(databasePath(), false);
        return *m_store;
    }
    void closeStore() { m_store.reset(); }

    static IndexPersistenceOperation upsertAt(const QString &path, const QString &text = QStringLiteral("words"))
    {
        DocumentRecord document = documentAt(QStringLiteral("/root"), path);
        // A path ending in .ignored stands for an ignored document, which still gets a row in both
        // tables.
        if (path.endsWith(QStringLiteral(".ignored")))
            document.extractionStatus = ExtractionStatus::ignored;
        return upsertOf(document, text);
    }

    // The names the index holds, row by row, are those of the full-text table's column.
    void expectMirrored(qsizetype rows)
    {
        const RawDatabase raw(databasePath());
        const QStringList names
            = raw.texts(QStringLiteral("SELECT rowid || ' ' || file_name FROM document_name_fts ORDER BY rowid;"));
        EXPECT_EQ(names, raw.texts(QStringLiteral("SELECT rowid || ' ' || file_name FROM document_content_fts "
                                                  "ORDER BY rowid;")));
        EXPECT_EQ(names.size(), rows);
    }

private:
    TemporaryFolder m_folder;
    std::unique_ptr<SQLiteIndexStore> m_store;
};

TEST_F(DocumentNameIndexTest, EveryWriteKeepsTheNamesOfTheFullTextTable)
{
    // The steps run in order on one store, so each count is what the earlier steps left. Four new
    // rows stay four after a rename and drop to three after one deletion. A folder deletion adds
    // one and drops two, leaving two, and a reset keeping roots leaves the ignored row. Compaction
    // after a full reset keeps its single new row.
    const struct {
        const char *step;
        std::function<void(SQLiteIndexStore &)> write;
        qsizetype rows;
    } steps[] = {
        {"new documents",
         [](SQLiteIndexStore &store) {
             store.apply({upsertAt(QStringLiteral("/root/Lease Agreement.pdf")),
                          upsertAt(QStringLiteral("/root/cases/Müller v. Schmidt.docx")),
                          upsertAt(QStringLiteral("/root/cases/notes.txt")),
                          upsertAt(QStringLiteral("/root/private.ignored"))});
         },
         4},
        {"a document written again with another name",
         [](SQLiteIndexStore &store) {
             DocumentRecord renamed = documentAt(QStringLiteral("/root"), QStringLiteral("/root/cases/notes.txt"));
             renamed.fileName = QStringLiteral("Settlement notes.txt");
             store.apply({upsertOf(renamed, QStringLiteral("settled"))});
         },
         4},
        {"a deleted document", [](SQLiteIndexStore &store) {
             store.apply({IndexPersistenceOperation::deletePath(QStringLiteral("/root/Lease Agreement.pdf"))});
         },
         3},
        {"a deleted folder", [](SQLiteIndexStore &store) {
             store.apply({upsertAt(QStringLiteral("/root/Invoice 2019.pdf")),
                          IndexPersistenceOperation::deletePath(QStringLiteral("/root/cases"))});
         },
         2},
        {"a reset keeping roots keeps the ignored document", [](SQLiteIndexStore &store) {
             store.resetDatabase(true);
         },
         1},
        {"a reset of everything", [](SQLiteIndexStore &store) {
             store.apply({upsertAt(QStringLiteral("/root/Brief.pdf"))});
             store.resetDatabase(false);
         },
         0},
        {"compaction", [](SQLiteIndexStore &store) {
             store.apply({upsertAt(QStringLiteral("/root/Brief.pdf"))});
             store.compactDatabase();
         },
         1},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.step);
        step.write(store());
        expectMirrored(step.rows);
    }
}

TEST_F(DocumentNameIndexTest, ADatabaseWithoutTheNameIndexHasItFilledWhenOpened)
{
    // The second document has empty text, yet its name must still be mirrored.
    store().apply({upsertAt(QStringLiteral("/root/Lease Agreement.pdf")),
                   upsertAt(QStringLiteral("/root/Zürich invoice.pdf"), QString())});
    // The store is closed before the table is dropped, so the next store() opens the file afresh
    // and must refill the table.
    closeStore();
    RawDatabase(databasePath()).execute(QStringLiteral("DROP TABLE document_name_fts;"));

    store();
    expectMirrored(2);
    const RawDatabase raw(databasePath());
    // Both tables must return the same rowids for the phrase written without its umlaut, so the
    // refilled table has to tokenize names as the content table does.
    EXPECT_EQ(raw.texts(QStringLiteral("SELECT rowid FROM document_name_fts WHERE document_name_fts MATCH "
                                       "'file_name : \"zurich invoice\"';")),
              raw.texts(QStringLiteral("SELECT rowid FROM document_content_fts WHERE document_content_fts MATCH "
                                       "'file_name : \"zurich invoice\"';")));
}

}
