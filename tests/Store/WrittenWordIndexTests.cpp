/*
 * Tests that the full-text table of words as written keeps in step with the stored texts, and that
 * searching with it gives the same results as reading the texts. The table must survive writes,
 * renames, deletions, resets and compaction, and it must be refilled when a database lacks it. One
 * store is opened lazily over a temporary database and can be closed, so a later call reopens it
 * over the same file. Raw connections with the tokenizer registered query the table and run FTS5's
 * integrity check after each change.
 */
#include "Common/TemporaryFolder.h"
#include "DocumentFixtures.h"
#include "Model/ResultSortOrder.h"
#include "Model/SearchResult.h"
#include "Model/SearchResultFilters.h"
#include "Query/SearchExcerpt.h"
#include "Query/SearchQueryPlan.h"
#include "RawDatabase.h"
#include "Store/DatabaseResetOutcome.h"
#include "Store/SQLiteIndexStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

// The index of words as written holds, for every row of the full-text table, the folds of
// its tokens column by column, whatever wrote, rewrote or removed the row.
namespace {

class WrittenWordIndexTest : public ::testing::Test {
protected:
    QString databasePath() const { return m_folder.filePath(QStringLiteral("index.sqlite3")); }

    SQLiteIndexStore &store()
    {
        // Opening on first use is what lets a test close the store, alter the file behind it, and
        // then reopen it with a plain store() call.
        if (!m_store)
            m_store = std::make_unique<SQLiteIndexStore>(databasePath(), false);
        return *m_store;
    }
    void closeStore() { m_store.reset(); }

    // A connection that knows the index's tokenizer, as the store's own do.
    static std::unique_ptr<RawDatabase> connectionTo(const QString &path)
    {
        auto raw = std::make_unique<RawDatabase>(path);
        // The table's tokenizer has to be registered on this connection before MATCH or the
        // integrity check can tokenize anything.
        SearchExcerpt::registerOn(raw->handle());
        return raw;
    }

    // The documents, by file name, whose column (0 the text, 1 the file name) holds a
    // token that folds to the term.
    QStringList holders(const QString &term, int column) const
    {
        // The term goes into a quoted phrase behind a column filter, so "strasse" in column 0
        // becomes c0 : "strasse". The rows are ordered by file name, so the result can be compared
        // with a sorted expected list.
        return connectionTo(databasePath())
            ->texts(QStringLiteral("SELECT d.file_name FROM document_written_fts w JOIN documents d ON d.id = w.rowid "
                                   "WHERE document_written_fts MATCH 'c%1 : \"%2\"' ORDER BY d.file_name;")
                        .arg(column)
                        .arg(term));
    }

    // FTS5 tokenizes every stored row again and compares what it finds with the index:
    // a token left behind by a row that changed, or one missing, fails it.
    void expectInStep() const
    {
        // The integrity-check command throws when the index disagrees with the rows, so an
        // unexpected exception here is the failure.
        EXPECT_NO_THROW(connectionTo(databasePath())
                            ->execute(QStringLiteral("INSERT INTO document_written_fts(document_written_fts) "
                                                     "VALUES ('integrity-check');")));
    }

    static IndexPersistenceOperation upsertAt(const QString &path, const QString &text)
    {
        DocumentRecord document = documentAt(QStringLiteral("/root"), path);
        // A path ending in .ignored is marked ignored, which lets the first step store a document
        // with empty text.
        if (path.endsWith(QStringLiteral(".ignored")))
            document.extractionStatus = ExtractionStatus::ignored;
        return upsertOf(document, text);
    }

private:
    TemporaryFolder m_folder;
    std::unique_ptr<SQLiteIndexStore> m_store;
};

TEST_F(WrittenWordIndexTest, EveryWriteKeepsTheIndexInStepWithTheTexts)
{
    // The steps share one database and run in order, so each step's expected holders depend on
    // every earlier step. For example, the third step writes nothing and only checks that the old
    // file name's tokens were dropped by the rename.
    const struct {
        const char *step;
        std::function<void(SQLiteIndexStore &)> write;
        QString term;
        int column;
        QStringList holders;
    } steps[] = {
        {"new documents",
         [](SQLiteIndexStore &store) {
             store.apply({upsertAt(QStringLiteral("/root/Lease.pdf"), QStringLiteral("The Straße lease")),
                          upsertAt(QStringLiteral("/root/cases/Müller.docx"), QStringLiteral("strasse ﬁle")),
                          upsertAt(QStringLiteral("/root/cases/notes.txt"), QStringLiteral("notes on the lease")),
                          upsertAt(QStringLiteral("/root/private.ignored"), QString())});
         },
         QStringLiteral("strasse"), 0, {QStringLiteral("Lease.pdf"), QStringLiteral("Müller.docx")}},
        {"a document written again with another text and name",
         [](SQLiteIndexStore &store) {
             // The path is reused, so this write replaces the Lease.pdf row. Its new text and name
             // must replace the old tokens rather than add to them.
             DocumentRecord renamed = documentAt(QStringLiteral("/root"), QStringLiteral("/root/Lease.pdf"));
             renamed.fileName = QStringLiteral("Settlement.pdf");
             store.apply({upsertOf(renamed, QStringLiteral("settled file"))});
         },
         QStringLiteral("file"), 0, {QStringLiteral("Müller.docx"), QStringLiteral("Settlement.pdf")}},
        {"the old name is gone", [](SQLiteIndexStore &) {}, QStringLiteral("lease"), 1, {}},
        {"a deleted document",
         [](SQLiteIndexStore &store) {
             store.apply({IndexPersistenceOperation::deletePath(QStringLiteral("/root/cases/notes.txt"))});
         },
         QStringLiteral("lease"), 0, {}},
        {"a deleted folder",
         [](SQLiteIndexStore &store) {
             // Deleting /root/cases removes Müller.docx and notes.txt, so "file" is then held only
             // by Invoice.pdf and Settlement.pdf.
             store.apply({upsertAt(QStringLiteral("/root/Invoice.pdf"), QStringLiteral("invoice for the file")),
                          IndexPersistenceOperation::deletePath(QStringLiteral("/root/cases"))});
         },
         QStringLiteral("file"), 0, {QStringLiteral("Invoice.pdf"), QStringLiteral("Settlement.pdf")}},
        {"a reset keeping roots",
         [](SQLiteIndexStore &store) { store.resetDatabase(true); }, QStringLiteral("file"), 0, {}},
        {"a reset of everything",
         [](SQLiteIndexStore &store) {
             // A row is written first so the full reset has something to clear from the name
             // column.
             store.apply({upsertAt(QStringLiteral("/root/Brief.pdf"), QStringLiteral("brief"))});
             store.resetDatabase(false);
         },
         QStringLiteral("brief"), 1, {}},
        {"compaction",
         [](SQLiteIndexStore &store) {
             store.apply({upsertAt(QStringLiteral("/root/Brief.pdf"), QStringLiteral("brief"))});
             store.compactDatabase();
         },
         QStringLiteral("brief"), 1, {QStringLiteral("Brief.pdf")}},
    };
    for (const auto &step : steps) {
        // The step's label is attached to any failure, because the loop body is the same for every
        // step.
        SCOPED_TRACE(step.step);
        step.write(store());
        EXPECT_EQ(holders(step.term, step.column), step.holders);
        expectInStep();
    }
}

// A search from a store that looks the words up in the index, and from one that reads
// every match's text, over the same database.
class WrittenWordLookupTest : public WrittenWordIndexTest {
protected:
    void fill()
    {
        QList<IndexPersistenceOperation> batch;
        for (int number = 0; number < 30; ++number) {
            // Numbers 0, 3, …, 27 give ten documents that hold "Downloader" as written; the other
            // twenty hold only "downloads". That is the count of 10 checked after the refill.
            const QString text = number % 3 == 0 ? QStringLiteral("the Downloader report") : QStringLiteral("downloads report");
            batch.append(upsertAt(QStringLiteral("/root/report %1.txt").arg(number), text));
        }
        store().apply(batch);
    }

    static QList<SearchResult> searched(SQLiteIndexStore &searching)
    {
        return searching.search(SearchQueryPlan::make(QStringLiteral("downloader report")), SearchResultFilters {}, 20,
                                0, true, ResultSortOrder::relevance());
    }

    void expectResultsOfReadingTheTexts()
    {
        SQLiteIndexStore held(databasePath(), true);
        SQLiteIndexStore designed(databasePath(), true);
        designed.setSearchesAsDesigned(true);
        const QList<SearchResult> expected = searched(designed);
        // The designed search must fill the whole page of 20, so the held search has to agree on
        // ranking beyond the ten written-word holders.
        ASSERT_EQ(expected.size(), 20);
        EXPECT_EQ(searched(held), expected);
    }
};

TEST_F(WrittenWordLookupTest, ADatabaseWithoutTheIndexHasItFilledWhenOpened)
{
    fill();
    closeStore();
    // Dropping the table with the store closed leaves a database without the index, which the next
    // store must handle.
    connectionTo(databasePath())->execute(QStringLiteral("DROP TABLE document_written_fts;"));

    // Reopening the store must rebuild the table from the stored texts.
    store();
    EXPECT_EQ(holders(QStringLiteral("downloader"), 0).size(), 10);
    expectInStep();
    expectResultsOfReadingTheTexts();
}

TEST_F(WrittenWordLookupTest, ASearchOfADatabaseWithoutTheIndexReadsTheTexts)
{
    fill();
    closeStore();
    connectionTo(databasePath())->execute(QStringLiteral("DROP TABLE document_written_fts;"));

    // No write store is reopened here, so the stores opened for the comparison meet a database
    // without the table and must still match the designed results.
    expectResultsOfReadingTheTexts();
}

}
