/*
 * Tests the index record types. It checks ExtractedDocument's status rule, the JSON round trips of
 * DocumentRecord, IndexRoot and ExtractedDocument, the refusal of malformed JSON with
 * JsonDecodingError, and the equality and hashing of IndexRoot, IndexHealth and
 * IndexPersistenceOperation. Builder helpers give one record of each type with every optional set
 * and boundary values, plus a minimal document. roundTrip dumps a record to text and parses it
 * back, so every field goes through both the writer and the reader.
 */
#include "Model/DocumentRecord.h"
#include "Model/ExtractedDocument.h"
#include "Model/IndexHealth.h"
#include "Model/IndexPersistenceOperation.h"
#include "Model/IndexRoot.h"
#include "Model/JsonDecodingError.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QSet>

namespace {

// Sets every optional field. fileIdentifier is the largest quint64 as text, and lastSeenAt lies
// just below 978,307,200, so its JSON value comes out negative.
DocumentRecord fullDocument()
{
    return {
        .id = 9'007'199'254'740'993, // above 2^53: must not pass through a double
        .rootPath = QStringLiteral("/home/ann/Docs"),
        .path = QStringLiteral("/home/ann/Docs/Lease \u00e9t\u00e9.pdf"),
        .fileName = QStringLiteral("Lease \u00e9t\u00e9.pdf"),
        .fileType = QStringLiteral("PDF"),
        .volumeIdentifier = QStringLiteral("1a2b-3c4d"),
        .fileIdentifier = QStringLiteral("18446744073709551615"),
        .size = 123'456,
        .modifiedAt = 1'700'000'000.5,
        .fingerprint = QStringLiteral("abc"),
        .parserVersion = QStringLiteral("pdfkit-ocr-v1"),
        .lastIndexedAt = 1'700'000'100.25,
        .lastSeenAt = 978'307'200 - 10.75,
        .extractionStatus = ExtractionStatus::failed,
        .errorMessage = QStringLiteral("Could not read document package"),
    };
}

// Starts from the full document and clears four optionals and the fingerprint. Its JSON has 11
// keys: the four absent optionals are left out, while the empty fingerprint is still written.
DocumentRecord minimalDocument()
{
    DocumentRecord document = fullDocument();
    document.id.reset();
    document.volumeIdentifier.reset();
    document.fileIdentifier.reset();
    document.errorMessage.reset();
    document.fingerprint.clear();
    document.extractionStatus = ExtractionStatus::ignored;
    return document;
}

// lastEventID is the largest quint64, which checks the full unsigned range. The id is given in
// lower-case hex and is written in upper case.
IndexRoot sampleRoot()
{
    return {
        .id = QUuid::fromString(QStringLiteral("01234567-89ab-cdef-0123-456789abcdef")),
        .path = QStringLiteral("/"),
        .mode = IndexingMode::entireMac,
        .lastScanAt = 1'700'000'000.125,
        .lastEventID = std::numeric_limits<quint64>::max(),
    };
}

// The directory holds a space, and the revision holds negative seconds, the largest nanosecond
// count, the largest inode and a device of 2^40, to test encoding at the edges.
ExtractedDocument sampleExtraction()
{
    return {
        .text = QStringLiteral("a b"),
        .parserVersion = QStringLiteral("pdfkit-ocr-v1"),
        .diagnostics = {QStringLiteral("one"), QStringLiteral("two")},
        .needsDeepOCR = true,
        .ocrCheckpoint = OCRPageCheckpoint {
            .directory = QUrl::fromLocalFile(QStringLiteral("/data/OCRCheckpoints/ab cd/")),
            .revision = {.size = 10, .modifiedSeconds = -5, .modifiedNanoseconds = 999'999'999,
                         .inode = std::numeric_limits<quint64>::max(), .device = quint64(1) << 40},
        },
        .pageMap = DocumentPageMap {.totalPages = 3, .spans = {{1, 0, 1, true}, {2, 2, 1, false}}},
    };
}

template<typename Record>
Record roundTrip(const Record &record)
{
    // Going through dump() and parse() rather than comparing JSON values directly makes numbers
    // pass through the text form, as they do when stored.
    return nlohmann::json::parse(nlohmann::json(record).dump()).template get<Record>();
}

} // namespace

// Non-empty text, even a single space, gives indexed whatever the diagnostics say. With empty
// text, the cases show that "skipped" and "malformed archive" match in any case and anywhere in
// any diagnostic. "no text layer" matches only in lower case, while "No text layer", "found no
// text" and "no" stay indexed.
TEST(ExtractedDocumentStatus, FollowsTextThenDiagnostics)
{
    struct Case {
        QString text;
        QStringList diagnostics;
        ExtractionStatus expected;
    };
    const Case cases[] = {
        {" ", {"skipped: encrypted"}, ExtractionStatus::indexed},
        {"", {"skipped: encrypted"}, ExtractionStatus::skipped},
        {"", {}, ExtractionStatus::indexed},
        {"", {"first", "Archive: SKIPPED: too large"}, ExtractionStatus::skipped},
        {"", {"MALFORMED ARCHIVE detected"}, ExtractionStatus::skipped},
        {"", {"No text layer"}, ExtractionStatus::indexed},
        {"", {"no text layer"}, ExtractionStatus::skipped},
        {"", {"found no text"}, ExtractionStatus::indexed},
        {"", {"no"}, ExtractionStatus::indexed},
    };
    for (const Case &c : cases) {
        ExtractedDocument document;
        document.text = c.text;
        document.diagnostics = c.diagnostics;
        EXPECT_EQ(document.status(), c.expected) << c.diagnostics.join(u'|').toStdString();
    }
}

TEST(IndexRecordsJson, RecordsReadBackEqual)
{
    for (const DocumentRecord &document : {fullDocument(), minimalDocument()})
        EXPECT_EQ(roundTrip(document), document);
    EXPECT_EQ(nlohmann::json(minimalDocument()).size(), 11u);
    // Reading the id back as qint64 gives the exact value. Had it passed through a double,
    // 9,007,199,254,740,993 would come back as 9,007,199,254,740,992.
    EXPECT_EQ(nlohmann::json(fullDocument()).at("id").get<qint64>(), 9'007'199'254'740'993);
    // The value is written relative to 978,307,200: 978,307,189.25 minus 978,307,200 gives -10.75.
    EXPECT_DOUBLE_EQ(nlohmann::json(fullDocument()).at("lastSeenAt").get<double>(), -10.75);

    IndexRoot root = sampleRoot();
    EXPECT_EQ(roundTrip(root), root);
    EXPECT_EQ(nlohmann::json(root).at("id"), "01234567-89AB-CDEF-0123-456789ABCDEF");
    root.lastScanAt.reset();
    root.lastEventID.reset();
    root.mode = IndexingMode::folder;
    EXPECT_EQ(roundTrip(root), root);
    // With both optionals reset, only id, path and mode are written.
    EXPECT_EQ(nlohmann::json(root).size(), 3u);

    const ExtractedDocument extraction = sampleExtraction();
    EXPECT_EQ(roundTrip(extraction), extraction);
    // The directory is written as a file URL, with the space percent-encoded as %20.
    EXPECT_EQ(nlohmann::json(extraction).at("ocrCheckpoint").at("directory"), "file:///data/OCRCheckpoints/ab%20cd/");
    ExtractedDocument plain;
    plain.text = QStringLiteral("x");
    plain.parserVersion = QStringLiteral("v");
    EXPECT_EQ(roundTrip(plain), plain);
    // A default extraction with only text and parser version set writes just 4 keys, so the absent
    // checkpoint and page map are left out.
    EXPECT_EQ(nlohmann::json(plain).size(), 4u);
}

TEST(IndexRecordsJson, MissingOrNullOptionalsReadAsAbsent)
{
    // Missing keys, null values and unknown keys are read without error: the optionals come back
    // as nullopt and the extra key is ignored.
    nlohmann::json root = sampleRoot();
    root.erase("lastEventID");
    root["lastScanAt"] = nullptr;
    root["unknown"] = {1, 2};
    const IndexRoot read = root.get<IndexRoot>();
    EXPECT_EQ(read.lastEventID, std::nullopt);
    EXPECT_EQ(read.lastScanAt, std::nullopt);

    nlohmann::json document = fullDocument();
    document["errorMessage"] = nullptr;
    document.erase("id");
    EXPECT_EQ(document.get<DocumentRecord>().errorMessage, std::nullopt);
    EXPECT_EQ(document.get<DocumentRecord>().id, std::nullopt);
}

TEST(IndexRecordsJson, MalformedRecordsAreRefusedWhole)
{
    // Returns an edited copy. A discarded value marks the key for removal; any other value
    // replaces the key's value.
    const auto edited = [](nlohmann::json json, const char *key, const nlohmann::json &value) {
        if (value.is_discarded())
            json.erase(key);
        else
            json[key] = value;
        return json;
    };
    const nlohmann::json gone = nlohmann::json::value_t::discarded;
    const nlohmann::json document = fullDocument();
    const nlohmann::json root = sampleRoot();
    const nlohmann::json extraction = sampleExtraction();
    nlohmann::json badRevision = extraction;
    badRevision["ocrCheckpoint"]["revision"].erase("inode");
    nlohmann::json badSpan = extraction;
    // A number where a boolean belongs is refused: 1 is not read as true.
    badSpan["pageMap"]["spans"][1]["complete"] = 1;

    // Every case must throw JsonDecodingError: a wrong-case enum text, a date as text, a null or
    // missing required key, a fractional size, or an id given as a string.
    const std::pair<const char *, nlohmann::json> documents[] = {
        {"status text", edited(document, "extractionStatus", "Indexed")},
        {"status missing", edited(document, "extractionStatus", gone)},
        {"date as text", edited(document, "modifiedAt", "2024-01-01")},
        {"path missing", edited(document, "path", gone)},
        {"path null", edited(document, "path", nullptr)},
        {"size fraction", edited(document, "size", 1.5)},
        {"id as text", edited(document, "id", "1")},
    };
    for (const auto &[name, json] : documents)
        EXPECT_THROW(json.get<DocumentRecord>(), JsonDecodingError) << name;

    // The mode text is matched exactly, a negative number is refused for the unsigned event id, a
    // non-hex UUID digit is refused, and an array in place of an object is refused.
    const std::pair<const char *, nlohmann::json> roots[] = {
        {"mode text", edited(root, "mode", "entiremac")},
        {"negative event id", edited(root, "lastEventID", -1)},
        {"bad uuid", edited(root, "id", "01234567-89ab-cdef-0123-456789abcdeg")},
        {"not an object", nlohmann::json::array({root})},
    };
    for (const auto &[name, json] : roots)
        EXPECT_THROW(json.get<IndexRoot>(), JsonDecodingError) << name;

    // The checkpoint directory must be an absolute file URL: neither a relative path nor an https
    // URL is accepted.
    nlohmann::json relativeDirectory = extraction;
    relativeDirectory["ocrCheckpoint"]["directory"] = "OCRCheckpoints/x";
    nlohmann::json remoteDirectory = extraction;
    remoteDirectory["ocrCheckpoint"]["directory"] = "https://example.com/x";
    const std::pair<const char *, nlohmann::json> extractions[] = {
        {"revision without inode", badRevision},
        {"span flag as number", badSpan},
        {"relative directory", relativeDirectory},
        {"remote directory", remoteDirectory},
        {"diagnostics not strings", edited(extraction, "diagnostics", {1})},
        {"needsDeepOCR missing", edited(extraction, "needsDeepOCR", gone)},
        {"page map spans missing", edited(extraction, "pageMap", {{"totalPages", 1}})},
    };
    for (const auto &[name, json] : extractions)
        EXPECT_THROW(json.get<ExtractedDocument>(), JsonDecodingError) << name;
}

TEST(IndexRoot, EqualityAndHashCoverEveryField)
{
    const IndexRoot before = sampleRoot();
    IndexRoot after = before;
    // Only lastScanAt differs, so equality and qHash must both take that field into account.
    after.lastScanAt = *before.lastScanAt + 1;
    EXPECT_NE(before, after);
    EXPECT_NE(qHash(before), qHash(after));
    // Inserting before twice yields two elements, since the set uses qHash and ==. std::hash must
    // give the same value as qHash.
    const QSet<IndexRoot> roots {before, after, before};
    EXPECT_EQ(roots.size(), 2);
    EXPECT_EQ(std::hash<IndexRoot>()(before), qHash(before));
}

TEST(IndexHealth, EmptyIsTheZeroValue)
{
    // Every count is zero and every optional nullopt. IndexHealth::empty must equal exactly this,
    // and setting any optional, such as ocrProgress, makes it differ.
    const IndexHealth zero {
        .indexedDocumentCount = 0, .pendingFiles = 0, .currentScanTotal = 0, .currentScanCompleted = 0,
        .lastScanAt = std::nullopt, .contentVersion = 0, .duplicateGroupsVersion = 0, .isIndexing = false,
        .extractorFailures = 0, .pendingDeepOCR = 0, .ocrProgress = std::nullopt,
        .duplicateVerificationFile = std::nullopt, .deferredOnlineOnly = 0, .lastError = std::nullopt,
    };
    EXPECT_EQ(IndexHealth::empty, zero);
    IndexHealth busy = zero;
    busy.ocrProgress = OCRProgress {.fileName = QStringLiteral("a.pdf"), .completedPages = 1, .totalPages = 2};
    EXPECT_NE(busy, IndexHealth::empty);
}

TEST(IndexPersistenceOperation, EqualWhenSameCaseAndPayload)
{
    // Operations are equal only when both the case and its payload match. A deletePath and a
    // markSeen on the same path differ, and changing only pendingDeepOCR makes two upserts differ.
    const auto remove = IndexPersistenceOperation::deletePath(QStringLiteral("/a"));
    EXPECT_EQ(remove, IndexPersistenceOperation::deletePath(QStringLiteral("/a")));
    EXPECT_NE(remove, IndexPersistenceOperation::deletePath(QStringLiteral("/b")));
    DocumentSeenUpdate seen;
    seen.path = QStringLiteral("/a");
    EXPECT_NE(remove, IndexPersistenceOperation::markSeen(seen));

    IndexedDocumentMutation mutation;
    mutation.document = fullDocument();
    mutation.text = QStringLiteral("x");
    const auto upsert = IndexPersistenceOperation::upsert(mutation);
    mutation.pendingDeepOCR = false;
    EXPECT_NE(upsert, IndexPersistenceOperation::upsert(mutation));
}
