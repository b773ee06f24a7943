/*
 * Tests the SQLite index store's duplicate handling against a real database: which documents still
 * need a content digest, when a recorded digest is accepted or refused, which verified copy lends
 * its OCR text, and how search results get copy counts and paged locations. Documents are written
 * either through the store by the fixture's helpers or directly with SQL on a second connection
 * from other(). That connection also plays a concurrent writer that changes rows behind the
 * store's back. Each test then reads back through store(), so the assertions cover how the store
 * treats rows it did not write itself.
 */
#include "Model/DuplicateMatchInfo.h"
#include "Model/ReusableOCRText.h"
#include "Model/SearchResult.h"
#include "StoredDocumentFixture.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// The key most copies share. Its type is lowercase "pdf", while the documents table holds "PDF",
// and several tests rely on that difference to show which table a lookup compares against.
const DuplicateGroupKey groupKey{QStringLiteral("digest-1"), QStringLiteral("pdf")};

// Keeps the order the store returned, so the expected lists below also pin that order.
QStringList namesOf(const QList<DocumentRecord> &documents)
{
    QStringList names;
    for (const DocumentRecord &document : documents)
        names.append(document.fileName);
    return names;
}

class DuplicatesTest : public StoredDocumentFixture {
protected:
    // An indexed document with final text and a verified digest, as a finished scan
    // stores it.
    DocumentRecord copy(const QString &name, const QString &digest = groupKey.digest,
                        const QString &fingerprint = QStringLiteral("same"))
    {
        DocumentRecord document = documentNamed(name);
        document.fingerprint = fingerprint;
        return stored(document, QStringLiteral("text of ") + name, false, digestOf(document, digest));
    }

    // `count` indexed PDFs written straight into the database, ids 1...count in a fresh
    // database: document i has size 100 + i, modification time 1700000000.5 + i and the
    // digest "digest-" followed by i modulo groups, text-verified.
    void insertCopies(int count, int groups) const
    {
        // Worked example: with count 452 and groups 225, ids 1, 226 and 451 all get digest-1,
        // since 226 % 225 = 1 and 451 % 225 = 1. Each hash row takes its own document's
        // last_indexed_at and parser_version, which lets later tests treat these rows as current.
        other().execute(QStringLiteral(
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)\n"
                            "INSERT INTO documents (root_path, path, file_name, file_type, size, modified_at,\n"
                            "    fingerprint, parser_version, last_indexed_at, last_seen_at, extraction_status)\n"
                            "SELECT '/root', '/root/f' || i || '.pdf', 'f' || i || '.pdf', 'PDF', 100 + i,\n"
                            "    1700000000.5 + i, 'same', 'v1', 1700000100.25, 1700000100.25, 'indexed' FROM n;\n"
                            "INSERT INTO file_content_hashes SELECT id, 'digest-' || (id % %2), 'pdf', "
                            "last_indexed_at, parser_version, '{}', 1 FROM documents;")
                            .arg(count)
                            .arg(groups));
    }

    // The file result a search would have returned for document i of insertCopies.
    static SearchResult resultOfCopy(qint64 id)
    {
        // Every field mirrors the row insertCopies wrote, so the store sees the result as still
        // describing its document; tests then change one field to make it stale.
        SearchResult result;
        result.id = id;
        result.path = QStringLiteral("/root/f%1.pdf").arg(id);
        result.fileName = QStringLiteral("f%1.pdf").arg(id);
        result.fileType = QStringLiteral("PDF");
        result.size = 100 + id;
        result.modifiedAt = 1'700'000'000.5 + double(id);
        return result;
    }

    qint64 digestRows() const { return integer(QStringLiteral("SELECT COUNT(*) FROM file_content_hashes;")); }
};

TEST_F(DuplicatesTest, CandidatesShareTypeSizeAndFingerprintWithAnotherIndexedDocument)
{
    const auto plain = [this](const QString &name, const QString &fingerprint,
                              ExtractionStatus status = ExtractionStatus::indexed) {
        DocumentRecord document = documentNamed(name);
        document.fingerprint = fingerprint;
        document.extractionStatus = status;
        return stored(document);
    };
    // twin-a and twin-b pair up; twin.png has the same fingerprint but another type; lone has no
    // partner; the two unfingerprinted documents share only an empty fingerprint, which does not
    // pair them; hashed-twin pairs with hashed.pdf, which is itself left out because it already
    // has a digest; failed-twin's only partner is not indexed, and failed.pdf is not indexed
    // itself.
    const DocumentRecord twinA = plain(QStringLiteral("twin-a.pdf"), QStringLiteral("twin"));
    plain(QStringLiteral("twin-b.pdf"), QStringLiteral("twin"));
    plain(QStringLiteral("twin.png"), QStringLiteral("twin"));
    plain(QStringLiteral("lone.pdf"), QStringLiteral("lone"));
    plain(QStringLiteral("unfingerprinted-a.pdf"), QString());
    plain(QStringLiteral("unfingerprinted-b.pdf"), QString());
    copy(QStringLiteral("hashed.pdf"), QStringLiteral("digest-h"), QStringLiteral("hashed"));
    plain(QStringLiteral("hashed-twin.pdf"), QStringLiteral("hashed"));
    plain(QStringLiteral("failed.pdf"), QStringLiteral("failed"), ExtractionStatus::failed);
    plain(QStringLiteral("failed-twin.pdf"), QStringLiteral("failed"));

    struct Case {
        qint64 afterID;
        std::optional<QSet<QString>> extensions;
        QStringList candidates;
    };
    // Each case gives the id to resume after, an optional type filter and the expected names, with
    // a batch size of 8. Passing twin-a's id skips ids up to and including it. An empty extension
    // set yields nothing, unlike nullopt, which applies no filter. {"png"} is empty because
    // twin.png has no png partner.
    const std::vector<Case> cases = {
        {0, std::nullopt, {"twin-a.pdf", "twin-b.pdf", "hashed-twin.pdf"}},
        {*twinA.id, std::nullopt, {"twin-b.pdf", "hashed-twin.pdf"}},
        {0, QSet<QString>{"pdf", "png"}, {"twin-a.pdf", "twin-b.pdf", "hashed-twin.pdf"}},
        {0, QSet<QString>{"png"}, {}},
        {0, QSet<QString>{}, {}},
    };
    for (const Case &test : cases) {
        // Labels each failure with its expected list, since the cases differ only in data.
        SCOPED_TRACE(test.candidates.join(u',').toStdString());
        EXPECT_EQ(namesOf(store().duplicateVerificationCandidates(test.afterID, 8, test.extensions)),
                  test.candidates);
    }
}

TEST_F(DuplicatesTest, CandidateBatchIsClampedToOneToTwoHundred)
{
    // 205 identical indexed PDFs without digest rows, more than the cap of 200, so the upper clamp
    // can be observed.
    other().execute(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 205)\n"
        "INSERT INTO documents (root_path, path, file_name, file_type, size, modified_at,\n"
        "    fingerprint, parser_version, last_indexed_at, last_seen_at, extraction_status)\n"
        "SELECT '/root', '/root/' || i, 'f', 'PDF', 1, 1, 'same', 'v1', 1, 1, 'indexed' FROM n;"));
    // Limits below one become one and limits above two hundred become two hundred: -3 and 0 give
    // 1, 8 stays 8, 1000 gives 200.
    for (const auto &[limit, expected] : std::vector<std::pair<qint64, qsizetype>>{{-3, 1}, {0, 1}, {8, 8},
                                                                                   {1000, 200}})
        EXPECT_EQ(store().duplicateVerificationCandidates(0, limit, std::nullopt).size(), expected) << limit;
}

// The digest must describe the revision that the row describes: modification times two
// microseconds apart are two revisions, half a microsecond apart one.
TEST_F(DuplicatesTest, RecordAcceptsOnlyTheRevisionTheRowDescribes)
{
    const DocumentRecord document = stored(documentNamed(QStringLiteral("scan.pdf")));
    // Each digest string is distinct, so a rejected record cannot pass the read-back check by
    // matching an earlier accepted one; the read-back equals content only when that very record
    // was stored.
    for (const auto &[nanosecondsOff, accepted] :
         std::vector<std::pair<qint64, bool>>{{2000, false}, {-2000, false}, {500, true}, {-500, true}}) {
        const VerifiedFileContent content =
            digestOf(document, QStringLiteral("digest-%1").arg(nanosecondsOff), nanosecondsOff);
        EXPECT_EQ(store().recordVerifiedFileContent(content, document), accepted) << nanosecondsOff;
        EXPECT_EQ(store().verifiedFileContent(document) == content, accepted) << nanosecondsOff;
    }
    // The size must match exactly: one byte more is refused even though the time matches.
    VerifiedFileContent otherSize = digestOf(document, QStringLiteral("digest-size"));
    otherSize.revision.file.size += 1;
    EXPECT_FALSE(store().recordVerifiedFileContent(otherSize, document));
}

class StaleDigestRecordTest : public DuplicatesTest, public ::testing::WithParamInterface<const char *> { };

TEST_P(StaleDigestRecordTest, RowChangedByAnotherConnectionGetsNoDigest)
{
    const DocumentRecord document = stored(documentNamed(QStringLiteral("scan.pdf")));
    // The statement changes or deletes the row after document was read, so the record still
    // carries the old values. Any one of these fields differing is enough to refuse the digest,
    // and digestRows shows nothing was written.
    other().execute(QString::fromUtf8(GetParam()));
    EXPECT_FALSE(store().recordVerifiedFileContent(digestOf(document, QStringLiteral("digest-1")), document));
    EXPECT_EQ(digestRows(), 0);
}

// The last_indexed_at case moves the time by only one microsecond, and that still counts as a
// change.
INSTANTIATE_TEST_SUITE_P(Changes, StaleDigestRecordTest,
                         ::testing::Values("UPDATE documents SET fingerprint = 'changed';",
                                           "UPDATE documents SET parser_version = 'newer';",
                                           "UPDATE documents SET last_indexed_at = last_indexed_at + 1e-6;",
                                           "UPDATE documents SET root_path = '/elsewhere';",
                                           "UPDATE documents SET extraction_status = 'failed';",
                                           "DELETE FROM documents;"));

TEST_F(DuplicatesTest, RecordingTheSameDigestKeepsVerifiedTextAndAnotherResetsIt)
{
    const DocumentRecord document = copy(QStringLiteral("scan.pdf"));
    // Joins the digest to the text_verified flag, so "digest-11" reads as digest-1 with verified
    // text and "digest-10" as the same digest with the flag cleared.
    const QString verified = QStringLiteral("SELECT content_hash || text_verified FROM file_content_hashes;");
    EXPECT_EQ(text(verified), QStringLiteral("digest-11"));

    EXPECT_TRUE(store().recordVerifiedFileContent(digestOf(document, groupKey.digest), document));
    EXPECT_EQ(text(verified), QStringLiteral("digest-11"));

    // Same digest, but a different changedNanoseconds makes it a new revision. Recording it clears
    // text_verified, and the stored revision is replaced by the new one.
    VerifiedFileContent touched = digestOf(document, groupKey.digest);
    touched.revision.changedNanoseconds = 1;
    EXPECT_TRUE(store().recordVerifiedFileContent(touched, document));
    EXPECT_EQ(text(verified), QStringLiteral("digest-10"));
    EXPECT_EQ(store().verifiedFileContent(document), touched);
}

TEST_F(DuplicatesTest, UnreadableStoredDigestReadsAsNoneAndIsOverwritten)
{
    const DocumentRecord document = copy(QStringLiteral("scan.pdf"));
    // Malformed JSON, JSON holding only a digest key, and a one-byte blob each read back as no
    // digest rather than failing.
    for (const char *revision : {"'{not json'", "'{\"digest\": \"x\"}'", "x'00'"}) {
        other().execute(QStringLiteral("UPDATE file_content_hashes SET revision = %1;").arg(QLatin1String(revision)));
        EXPECT_EQ(store().verifiedFileContent(document), std::nullopt) << revision;
    }
    // A fresh record replaces the unreadable value.
    EXPECT_TRUE(store().recordVerifiedFileContent(digestOf(document, groupKey.digest), document));
    EXPECT_EQ(store().verifiedFileContent(document), digestOf(document, groupKey.digest));
    // Without an id there is no row to look up, so the read returns none.
    DocumentRecord withoutID = document;
    withoutID.id.reset();
    EXPECT_EQ(store().verifiedFileContent(withoutID), std::nullopt);
}

TEST_F(DuplicatesTest, DigestOfAnEarlierIndexedVersionCountsNowhere)
{
    const DocumentRecord first = copy(QStringLiteral("first.pdf"));
    const DocumentRecord second = copy(QStringLiteral("second.pdf"));
    SearchResult result;
    result.id = *second.id;
    result.path = second.path;
    result.size = second.size;
    result.modifiedAt = second.modifiedAt;
    // Before the change, the two copies form a group of two.
    EXPECT_EQ(store().duplicateMatchInfo({result}).value(*second.id).copyCount, 2);

    // A row left from before a re-indexing, as a writer without the trigger would leave it.
    other().execute(QStringLiteral("UPDATE file_content_hashes SET indexed_at = indexed_at - 1 WHERE document_id = %1;")
                        .arg(*first.id));
    // The stale row no longer matches first's last_indexed_at, so every query ignores it. There is
    // no stored digest, second is alone and gets no match entry, the group lists one location, and
    // excluding second leaves no text source.
    EXPECT_EQ(store().verifiedFileContent(first), std::nullopt);
    EXPECT_TRUE(store().duplicateMatchInfo({result}).isEmpty());
    EXPECT_EQ(store().duplicateLocations(groupKey, 0, 100).size(), 1);
    EXPECT_EQ(store().reusableOCRText(groupKey, first.parserVersion, *second.id), std::nullopt);
    // The pre-check takes no excluded id, so second's own current row still satisfies it.
    EXPECT_TRUE(store().hasReusableOCRCandidate(second.size, second.fingerprint, second.fileType,
                                                second.parserVersion));
}

TEST_F(DuplicatesTest, ReusableTextComesFromTheLowestFinishedVerifiedCopy)
{
    // Copies are stored in the order a to g. Each of a to e is disqualified in a different way,
    // and g qualifies but comes after f.
    const DocumentRecord excluded = copy(QStringLiteral("a-excluded.pdf"));
    const DocumentRecord pendingCopy = copy(QStringLiteral("b-pending.pdf"));
    // A pending deep OCR pass disqualifies this copy as a text source.
    other().execute(QStringLiteral("UPDATE documents SET pending_deep_ocr = 1 WHERE id = %1;").arg(*pendingCopy.id));
    DocumentRecord olderParser = documentNamed(QStringLiteral("c-older-parser.pdf"));
    // An older parser version: this copy only serves requests for that version.
    olderParser.parserVersion = QStringLiteral("pdfkit-ocr-v0");
    stored(olderParser, QStringLiteral("old"), false, digestOf(olderParser, groupKey.digest));
    const DocumentRecord unverified = copy(QStringLiteral("d-unverified.pdf"));
    // Clearing the flag leaves the digest but makes the text unusable for reuse.
    other().execute(QStringLiteral("UPDATE file_content_hashes SET text_verified = 0 WHERE document_id = %1;")
                        .arg(*unverified.id));
    // Both notes mark truncated text, in different letter case, and both copies are passed over.
    // The names use the note length to stay distinct.
    for (const char *note : {"Truncated: extracted text exceeded 5000000 characters", "text was TRUNCATED"}) {
        DocumentRecord truncated = documentNamed(QStringLiteral("e-%1.pdf").arg(QLatin1String(note).size()));
        truncated.errorMessage = QString::fromUtf8(note);
        stored(truncated, QStringLiteral("cut"), false, digestOf(truncated, groupKey.digest));
    }
    DocumentRecord source = documentNamed(QStringLiteral("f-source.pdf"));
    // The error message and page map travel with the reused text.
    source.errorMessage = QStringLiteral("OCR page 1 (accurate)");
    const DocumentPageMap pageMap{1, {{1, 0, 4, true}}};
    stored(source, QStringLiteral("page"), false, digestOf(source, groupKey.digest), pageMap);
    copy(QStringLiteral("g-later.pdf"));

    const ReusableOCRText expected{QStringLiteral("page"), source.parserVersion, source.errorMessage, pageMap};
    // With a excluded, the first qualifying copy is f.
    EXPECT_EQ(store().reusableOCRText(groupKey, source.parserVersion, *excluded.id), expected);
    // With -1 no copy is excluded, so a wins.
    EXPECT_EQ(store().reusableOCRText(groupKey, source.parserVersion, -1)->text,
              QStringLiteral("text of a-excluded.pdf"));
    EXPECT_EQ(store().reusableOCRText(groupKey, QStringLiteral("pdfkit-ocr-v0"), -1)->text, QStringLiteral("old"));
    // The hash table holds the type in lowercase, so "PDF" finds nothing.
    EXPECT_EQ(store().reusableOCRText({groupKey.digest, QStringLiteral("PDF")}, source.parserVersion, -1),
              std::nullopt);

    // The pre-check compares the type as the documents table stores it.
    EXPECT_TRUE(store().hasReusableOCRCandidate(source.size, QStringLiteral("fp-f-source.pdf"), QStringLiteral("PDF"),
                                                source.parserVersion));
    EXPECT_FALSE(store().hasReusableOCRCandidate(source.size, QStringLiteral("fp-f-source.pdf"), QStringLiteral("pdf"),
                                                 source.parserVersion));
    // The pre-check also passes over pending and unverified copies: b and d fail even with the
    // matching type.
    EXPECT_FALSE(store().hasReusableOCRCandidate(source.size, QStringLiteral("fp-b-pending.pdf"),
                                                 QStringLiteral("PDF"), source.parserVersion));
    EXPECT_FALSE(store().hasReusableOCRCandidate(source.size, QStringLiteral("fp-d-unverified.pdf"),
                                                 QStringLiteral("PDF"), source.parserVersion));
}

TEST_F(DuplicatesTest, MatchInfoCountsCurrentCopiesOfResultsThatStillMatchTheirRows)
{
    // Groups of two (i, i + 225) and of three (1, 226, 451 and 2, 227, 452); 450 results
    // take three id statements.
    insertCopies(452, 225);
    QList<SearchResult> results;
    for (qint64 id = 1; id <= 450; ++id)
        results.append(resultOfCopy(id));
    SearchResult modifiedSinceSearch = resultOfCopy(451);
    modifiedSinceSearch.modifiedAt += 1e-6;
    results.append(modifiedSinceSearch);
    SearchResult mail = resultOfCopy(452);
    mail.id = -452;
    mail.sourceType = SearchSourceType::email;
    results.append(mail);
    // The first occurrence of an id wins, and this one no longer matches its row.
    SearchResult moved = resultOfCopy(1);
    moved.path = QStringLiteral("/root/moved.pdf");
    results.prepend(moved);

    // Of the 452 results, id 1 is dropped because its first entry is the moved one, 451 because
    // its time moved a microsecond, and the email result as well, leaving ids 2 to 450: 449
    // entries.
    const QHash<qint64, DuplicateMatchInfo> matches = store().duplicateMatchInfo(results);
    EXPECT_EQ(matches.size(), 449);
    EXPECT_FALSE(matches.contains(1));
    EXPECT_FALSE(matches.contains(451));
    // Counts include every current copy, not only matched results: group digest-1 counts 1, 226
    // and 451 even though results 1 and 451 were dropped. Group digest-3 is 3 and 228; digest-0 is
    // 225 and 450.
    EXPECT_EQ(matches.value(3), (DuplicateMatchInfo{{QStringLiteral("digest-3"), QStringLiteral("pdf")}, 2}));
    EXPECT_EQ(matches.value(226), (DuplicateMatchInfo{{QStringLiteral("digest-1"), QStringLiteral("pdf")}, 3}));
    EXPECT_EQ(matches.value(450), (DuplicateMatchInfo{{QStringLiteral("digest-0"), QStringLiteral("pdf")}, 2}));

    // Deleting 228 leaves 3 alone, and a lone copy gets no entry; 4 still has 229.
    other().execute(QStringLiteral("DELETE FROM documents WHERE id = 228;"));
    EXPECT_TRUE(store().duplicateMatchInfo({resultOfCopy(3)}).isEmpty());
    EXPECT_EQ(store().duplicateMatchInfo({resultOfCopy(4)}).size(), 1);
    EXPECT_TRUE(store().duplicateMatchInfo({mail}).isEmpty());
}

TEST_F(DuplicatesTest, LocationsPageThroughTheGroupInIDOrder)
{
    // All 505 copies share digest-0, since any id modulo 1 is 0.
    insertCopies(505, 1);
    const DuplicateGroupKey everything{QStringLiteral("digest-0"), QStringLiteral("pdf")};
    // One page holds at most 500 locations even when 1000 are asked for.
    EXPECT_EQ(store().duplicateLocations(everything, 0, 1000).size(), 500);
    // A negative offset starts at the beginning.
    const QList<SearchResult> first = store().duplicateLocations(everything, -5, 2);
    EXPECT_EQ(first, QList<SearchResult>({resultOfCopy(1), resultOfCopy(2)}));
    // Offset 500 skips ids 1 to 500, and a limit of 0 still returns one row.
    const QList<SearchResult> last = store().duplicateLocations(everything, 500, 0);
    EXPECT_EQ(last, QList<SearchResult>{resultOfCopy(501)});
    // The type is compared as the hash table holds it, in lowercase.
    EXPECT_TRUE(store().duplicateLocations({everything.digest, QStringLiteral("PDF")}, 0, 10).isEmpty());

    // The identical-locations sheet and the result list read through the preview pane's
    // read-only store.
    const SQLiteIndexStore preview(databasePath(), true);
    EXPECT_EQ(preview.duplicateLocations(everything, 0, 2), first);
    // The copy count is not capped like a page: it counts all 505.
    EXPECT_EQ(preview.duplicateMatchInfo({resultOfCopy(7)}).value(7).copyCount, 505);
}

}
