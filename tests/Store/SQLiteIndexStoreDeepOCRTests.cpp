/*
 * Tests the store's deep OCR queue: listing pending documents filtered by enabled extensions,
 * paging them newest first, deferring them on a retry schedule, backfilling the pending flag from
 * stored notes, and committing OCR results. DeepOCRTest builds on the shared stored-document
 * fixture, calling store() for the operations under test and integer(), text() and other() to read
 * or change the tables directly. A deferral is tied to the document's last_indexed_at, so several
 * tests move that column to make a deferral or a commit stale. DeepOCRCommitTest's SetUp stores
 * and defers one PDF, and each commit test then calls commit() against that state.
 */
#include "Model/SQLiteError.h"
#include "StoredDocumentFixture.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// Fixed clock passed as the current time to deferrals and listings, so retry times are exact:
// deferring at now with a one-hour delay makes the document due at 1'800'003'600.
constexpr double now = 1'800'000'000.0;

// Keeps the listing's order, so comparisons check ordering as well as membership.
QStringList namesOf(const QList<DocumentRecord> &documents)
{
    QStringList names;
    for (const DocumentRecord &document : documents)
        names.append(document.fileName);
    return names;
}

// Adds helpers that create pending documents and read back a deferral's delay.
class DeepOCRTest : public StoredDocumentFixture {
protected:
    // A pending document with its own modification time.
    DocumentRecord pending(const QString &name, double modifiedAt = 1'700'000'000.25)
    {
        DocumentRecord document = documentNamed(name);
        document.modifiedAt = modifiedAt;
        // Stored with the text "first pass" and the third argument true, which puts it in the
        // pending listings below.
        return stored(document, QStringLiteral("first pass"), true);
    }

    double retryDelay(const DocumentRecord &document) const
    {
        // Reads retry_after minus the fixed clock from this document's schedule row, as an integer
        // count of seconds; the record must carry an id.
        return static_cast<double>(integer(QStringLiteral("SELECT retry_after - %1 FROM ocr_retry_schedule WHERE "
                                                          "document_id = %2;")
                                               .arg(qint64(now))
                                               .arg(*document.id)));
    }
};

TEST_F(DeepOCRTest, EnabledExtensionsLimitListingCountAndNextRetryAlike)
{
    // Modification times 3, 2 and 1 make the newest-first order scan.pdf, photo.png, fax.tiff; the
    // expected next retries rely on ids growing in the order the documents are stored.
    const DocumentRecord pdf = pending(QStringLiteral("scan.pdf"), 3);
    const DocumentRecord png = pending(QStringLiteral("photo.png"), 2);
    const DocumentRecord tiff = pending(QStringLiteral("fax.tiff"), 1);
    // Stored with the same third argument but failed, so it is left out of every listing, count
    // and retry below.
    DocumentRecord failed = documentNamed(QStringLiteral("broken.pdf"));
    failed.extractionStatus = ExtractionStatus::failed;
    stored(failed, QString(), true);
    // Deferred two hours ago with a delay of 3600 + id seconds, each becomes due at now - 3600 +
    // id, already past, so all three are still listed at now; the earliest due time belongs to the
    // smallest id.
    for (const DocumentRecord &document : {pdf, png, tiff})
        store().deferDeepOCR(document, now - 7200, 3600.0 + double(*document.id));

    struct Case {
        std::optional<QSet<QString>> extensions;
        QStringList listed;
        std::optional<double> nextRetry;
    };
    // std::nullopt means no filter, while an empty set admits nothing. Of photo.png and fax.tiff,
    // photo.png has the smaller id, so its retry is the next one.
    const std::vector<Case> cases = {
        {std::nullopt, {"scan.pdf", "photo.png", "fax.tiff"}, now - 3600 + double(*pdf.id)},
        {QSet<QString>{}, {}, std::nullopt},
        // Both sides are lower-cased, whatever case the stored type and the setting use.
        {QSet<QString>{"Png", "TIFF"}, {"photo.png", "fax.tiff"}, now - 3600 + double(*png.id)},
        {QSet<QString>{"docx"}, {}, std::nullopt},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.listed.join(u',').toStdString());
        EXPECT_EQ(namesOf(store().fetchPendingDeepOCRDocuments(25, std::nullopt, test.extensions, now)),
                  test.listed);
        // The count and the next retry must apply the same extension filter as the listing.
        EXPECT_EQ(store().pendingDeepOCRCount(test.extensions), test.listed.size());
        EXPECT_EQ(store().nextDeepOCRRetry(test.extensions), test.nextRetry);
    }
}

TEST_F(DeepOCRTest, ListingPagesNewestFirstWithTiesByDescendingID)
{
    // Three documents share modification time 200, so their order comes from the id tie-break;
    // tie-c.pdf, stored last, comes first among them.
    pending(QStringLiteral("old.pdf"), 100);
    pending(QStringLiteral("tie-a.pdf"), 200);
    pending(QStringLiteral("tie-b.pdf"), 200);
    pending(QStringLiteral("tie-c.pdf"), 200);
    pending(QStringLiteral("new.pdf"), 300);
    // Stored with the third argument false, this document is not pending and never listed.
    stored(documentNamed(QStringLiteral("done.pdf")), QStringLiteral("final"), false);

    QStringList walked;
    std::optional<DocumentRecord> cursor;
    // The batch cap ends the loop even if a cursor never advanced.
    for (int batch = 0; batch < 10; ++batch) {
        const QList<DocumentRecord> page = store().fetchPendingDeepOCRDocuments(2, cursor, std::nullopt, now);
        if (page.isEmpty())
            break;
        walked += namesOf(page);
        // The last record of each page is the cursor for the next; two per page makes the tie
        // group straddle a page boundary.
        cursor = page.last();
    }
    EXPECT_EQ(walked, QStringList({"new.pdf", "tie-c.pdf", "tie-b.pdf", "tie-a.pdf", "old.pdf"}));

    // A negative limit returns nothing rather than every row.
    EXPECT_TRUE(store().fetchPendingDeepOCRDocuments(-5, std::nullopt, std::nullopt, now).isEmpty());
    // This cursor has no id, and the listing starts from the top: with a limit of one the newest
    // row, new.pdf, comes back rather than tie-a.pdf.
    DocumentRecord withoutID = documentNamed(QStringLiteral("tie-b.pdf"));
    withoutID.modifiedAt = 200;
    EXPECT_EQ(namesOf(store().fetchPendingDeepOCRDocuments(1, withoutID, std::nullopt, now)),
              QStringList{"new.pdf"});
}

TEST_F(DeepOCRTest, DeferralHoldsBackOnlyTheIndexedVersionItWasRecordedFor)
{
    const DocumentRecord document = pending(QStringLiteral("scan.pdf"));
    // The default first delay is an hour, so deferring at now - 3600 makes the document due at now
    // exactly.
    store().deferDeepOCR(document, now - 3600, std::nullopt);
    EXPECT_TRUE(store().fetchPendingDeepOCRDocuments(25, std::nullopt, std::nullopt, now - 1).isEmpty());
    // The count ignores the schedule: a deferred document still counts as pending.
    EXPECT_EQ(store().pendingDeepOCRCount(std::nullopt), 1);
    EXPECT_EQ(namesOf(store().fetchPendingDeepOCRDocuments(25, std::nullopt, std::nullopt, now + 1)),
              QStringList{"scan.pdf"});

    // Indexed again elsewhere: the old retry row stays in the table but no longer counts.
    other().execute(QStringLiteral("UPDATE documents SET last_indexed_at = last_indexed_at + 60;"));
    // The row survives the re-index; only its match on last_indexed_at lapses, so both the listing
    // at now - 1 and the next retry ignore it.
    EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(*) FROM ocr_retry_schedule;")), 1);
    EXPECT_EQ(namesOf(store().fetchPendingDeepOCRDocuments(25, std::nullopt, std::nullopt, now - 1)),
              QStringList{"scan.pdf"});
    EXPECT_EQ(store().nextDeepOCRRetry(std::nullopt), std::nullopt);
}

TEST_F(DeepOCRTest, DefaultBackOffDoublesFromAnHourToADayAndRestartsAfterReindexing)
{
    DocumentRecord document = pending(QStringLiteral("scan.pdf"));
    // Each default deferral doubles the delay from 3600 s; the sixth would be 115200 s and is
    // capped at 86400 s, as is the seventh.
    const std::vector<double> expected = {3600, 7200, 14400, 28800, 57600, 86400, 86400};
    for (size_t attempt = 0; attempt < expected.size(); ++attempt) {
        store().deferDeepOCR(document, now, std::nullopt);
        EXPECT_EQ(retryDelay(document), expected[attempt]) << "deferral " << attempt + 1;
    }
    // Seven deferrals of the same indexed version leave seven attempts.
    EXPECT_EQ(integer(QStringLiteral("SELECT attempts FROM ocr_retry_schedule;")), 7);

    // An explicit delay overrides the back-off for this deferral.
    store().deferDeepOCR(document, now, 5.0);
    EXPECT_EQ(retryDelay(document), 5);

    // A later last_indexed_at makes a new version: its next default deferral starts over at one
    // attempt and an hour.
    document.lastIndexedAt += 60;
    document = stored(document, QStringLiteral("second pass"), true);
    store().deferDeepOCR(document, now, std::nullopt);
    EXPECT_EQ(retryDelay(document), 3600);
    EXPECT_EQ(integer(QStringLiteral("SELECT attempts FROM ocr_retry_schedule;")), 1);
}

TEST_F(DeepOCRTest, StaleDeferralWritesNothingAndIsNoError)
{
    const DocumentRecord document = pending(QStringLiteral("scan.pdf"));
    // A record without an id names no row, so the deferral is dropped without throwing.
    DocumentRecord withoutID = document;
    withoutID.id.reset();
    EXPECT_NO_THROW(store().deferDeepOCR(withoutID, now, std::nullopt));

    // Another connection moves last_indexed_at, so the record now describes a stale version and no
    // schedule row is written for it.
    other().execute(QStringLiteral("UPDATE documents SET last_indexed_at = last_indexed_at + 1;"));
    EXPECT_NO_THROW(store().deferDeepOCR(document, now, std::nullopt));
    EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(*) FROM ocr_retry_schedule;")), 0);
    EXPECT_EQ(store().nextDeepOCRRetry(std::nullopt), std::nullopt);
}

TEST_F(DeepOCRTest, BackfillFlagsIndexedPDFsByTheirNotes)
{
    struct Case {
        const char *name;
        const char *note;
        ExtractionStatus status;
        bool flagged;
        bool flaggedWithPreviousOCR;
    };
    // With false, only an indexed PDF whose note reports a page limit is flagged. With true, an
    // indexed PDF whose note names a page read by the fast pass is flagged as well, and fast.PDF
    // shows the extension matches in any letter case.
    const std::vector<Case> cases = {
        {"limited.pdf", "OCR limited to 20 pages", ExtractionStatus::indexed, true, true},
        {"limited.png", "OCR limited to 20 pages", ExtractionStatus::indexed, false, false},
        {"limited-failed.pdf", "OCR limited to 20 pages", ExtractionStatus::failed, false, false},
        {"fast.PDF", "OCR page 3 (fast)", ExtractionStatus::indexed, false, true},
        {"accurate.pdf", "OCR page 3 (accurate)", ExtractionStatus::indexed, false, false},
        {"plain.pdf", "Text layer only", ExtractionStatus::indexed, false, false},
    };
    for (const Case &test : cases) {
        DocumentRecord document = documentNamed(QString::fromUtf8(test.name));
        document.errorMessage = QString::fromUtf8(test.note);
        document.extractionStatus = test.status;
        // Stored with the third argument false, so no document starts out flagged.
        stored(document, QString(), false);
    }
    const QString flaggedNames = QStringLiteral("SELECT file_name FROM documents WHERE pending_deep_ocr = 1 "
                                                "ORDER BY id;");

    // The return value counts the rows newly flagged.
    EXPECT_EQ(store().backfillPendingDeepOCRFromDiagnostics(false), 1);
    EXPECT_EQ(other().texts(flaggedNames), QStringList{"limited.pdf"});
    // Documents already flagged are not counted again.
    EXPECT_EQ(store().backfillPendingDeepOCRFromDiagnostics(true), 1);
    QStringList expected;
    for (const Case &test : cases) {
        if (test.flaggedWithPreviousOCR)
            expected.append(QString::fromUtf8(test.name));
    }
    EXPECT_EQ(other().texts(flaggedNames), expected);
}

// Adds a stored, deferred PDF and a finished record to commit over it.
class DeepOCRCommitTest : public DeepOCRTest {
protected:
    // Stores scan.pdf with digest "aa" and a one-page map without spans, then defers it so a
    // commit has a schedule row to drop. m_finished is the same record indexed 300 s later, with
    // last_seen_at 1 and a new note.
    void SetUp() override
    {
        DocumentRecord document = documentNamed(QStringLiteral("scan.pdf"));
        m_expected = stored(document, QStringLiteral("first pass"), true,
                            digestOf(document, QStringLiteral("aa")), DocumentPageMap{1, {}});
        store().deferDeepOCR(m_expected, now, std::nullopt);
        m_finished = m_expected;
        m_finished.lastIndexedAt += 300;
        m_finished.lastSeenAt = 1;
        m_finished.errorMessage = QStringLiteral("OCR page 1 (accurate)");
    }

    // Commits "deep text", digest "bb" and a two-page map with one nine-character span, expecting
    // the stored row to still match m_expected.
    bool commit(bool stillPending)
    {
        return store().commitDeepOCR(m_finished, QStringLiteral("deep text"), stillPending, m_expected,
                                     digestOf(m_finished, QStringLiteral("bb")), DocumentPageMap{2, {{1, 0, 9, true}}});
    }

    // The stored form of the page map that commit() passes.
    const QString deepPageMapJson =
        QStringLiteral(R"({"spans":[{"complete":true,"length":9,"location":0,"page":1}],"totalPages":2})");

    // Both readers assume the database holds a single document.
    QString storedText() const { return text(QStringLiteral("SELECT content FROM document_content_fts;")); }
    QString storedPageMap() const { return text(QStringLiteral("SELECT map FROM document_page_maps;")); }

    DocumentRecord m_expected;
    DocumentRecord m_finished;
};

// Another connection changes the row between the start of the OCR work and its commit.
class DeepOCRStaleCommitTest : public DeepOCRCommitTest, public ::testing::WithParamInterface<const char *> { };

TEST_P(DeepOCRStaleCommitTest, RowChangedMeanwhileIsNotOverwritten)
{
    // Each parameter changes one column the commit compares, or removes the row; the commit then
    // returns false and none of its writes land, so text, page map, schedule row and digests stay
    // as SetUp left them.
    other().execute(QString::fromUtf8(GetParam()));
    EXPECT_FALSE(commit(false));
    EXPECT_NE(storedText(), QStringLiteral("deep text"));
    EXPECT_NE(storedPageMap(), deepPageMapJson);
    EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(*) FROM ocr_retry_schedule;")), 1);
    EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(*) FROM file_content_hashes WHERE content_hash = 'bb';")), 0);
}

// Even a change of a millionth of a second to last_indexed_at counts as a different version.
INSTANTIATE_TEST_SUITE_P(Changes, DeepOCRStaleCommitTest,
                         ::testing::Values("UPDATE documents SET fingerprint = 'changed';",
                                           "UPDATE documents SET root_path = '/elsewhere';",
                                           "UPDATE documents SET last_indexed_at = last_indexed_at + 1e-6;",
                                           "UPDATE documents SET extraction_status = 'failed';",
                                           "UPDATE documents SET pending_deep_ocr = 0;",
                                           "DELETE FROM documents;"));

TEST_F(DeepOCRCommitTest, PartialCommitKeepsTheDocumentPendingWithAnUnverifiedDigest)
{
    // With stillPending true the text and page map are replaced, but the flag stays set and the
    // digest is stored unverified.
    EXPECT_TRUE(commit(true));
    EXPECT_EQ(storedText(), QStringLiteral("deep text"));
    EXPECT_EQ(storedPageMap(), deepPageMapJson);
    EXPECT_EQ(integer(QStringLiteral("SELECT pending_deep_ocr FROM documents;")), 1);
    EXPECT_EQ(text(QStringLiteral("SELECT content_hash || text_verified FROM file_content_hashes;")),
              QStringLiteral("bb0"));
    // The commit takes lastIndexedAt from the finished record but keeps the stored lastSeenAt
    // instead of the finished record's 1.
    const DocumentRecord stored = *store().fetchDocument(m_expected.path);
    EXPECT_EQ(stored.lastIndexedAt, m_finished.lastIndexedAt);
    EXPECT_EQ(stored.lastSeenAt, m_expected.lastSeenAt);
}

TEST_F(DeepOCRCommitTest, FinalCommitClearsTheFlagVerifiesTheTextAndDropsTheRetryRow)
{
    // Clearing the flag also marks the digest verified and deletes the schedule row, so the
    // document leaves the pending count.
    EXPECT_TRUE(commit(false));
    EXPECT_EQ(integer(QStringLiteral("SELECT pending_deep_ocr FROM documents;")), 0);
    EXPECT_EQ(text(QStringLiteral("SELECT content_hash || text_verified FROM file_content_hashes;")),
              QStringLiteral("bb1"));
    EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(*) FROM ocr_retry_schedule;")), 0);
    EXPECT_EQ(store().pendingDeepOCRCount(std::nullopt), 0);
}

TEST_F(DeepOCRCommitTest, FailureInsideTheCommitLeavesNothingOfIt)
{
    // The trigger aborts the digest insert partway through the commit; the text, flag, schedule
    // row and index time checked below all keep their earlier values, so none of the commit's
    // writes remain.
    other().execute(QStringLiteral("CREATE TRIGGER refuse_digest BEFORE INSERT ON file_content_hashes "
                                   "BEGIN SELECT RAISE(ABORT, 'digest refused'); END;"));
    EXPECT_THROW(commit(false), SQLiteError);
    EXPECT_EQ(storedText(), QStringLiteral("first pass"));
    EXPECT_EQ(integer(QStringLiteral("SELECT pending_deep_ocr FROM documents;")), 1);
    EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(*) FROM ocr_retry_schedule;")), 1);
    EXPECT_EQ(store().fetchDocument(m_expected.path)->lastIndexedAt, m_expected.lastIndexedAt);
}

}
