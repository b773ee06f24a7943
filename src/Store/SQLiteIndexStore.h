#pragma once

#include <sys/types.h>

#include "Store/CachedSearchMembership.h"
#include "Store/WaitedForMutex.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class DataFolderLock;
class QUuid;
class SQLiteBindable;
class SQLiteConnection;
class SQLiteReaderPool;
class SQLiteStatement;
enum class ExtractionStatus;
struct BooleanSearchBundle;
struct DocumentEmbedding;
struct DocumentPageMap;
struct DocumentRecord;
struct DocumentSeenUpdate;
struct DuplicateGroupKey;
struct DuplicateMatchInfo;
struct IndexPersistenceOperation;
struct IndexRecoverySnapshot;
struct IndexedPagePreview;
struct IndexRoot;
struct MailAccount;
struct MailMessage;
struct MailSearchFilters;
struct MatchTally;
struct ResultSortOrder;
struct SearchResult;
struct SearchQueryPlan;
struct SearchResultFilters;
struct RelevanceMeasures;
struct ReusableOCRText;
struct SQLiteRow;
struct VerifiedFileContent;
struct VocabularyCacheBucket;
struct VocabularyCorrection;
namespace SpellingCandidates {
struct Candidate;
struct PrefilterRow;
}

// The one object through which the system reads and writes the index database. There is
// one instance per SQLite connection: the composition root holds the write store and two
// read-only stores (searches, the preview pane) over the same file. The write connection
// runs in WAL mode, so the readers see committed transactions whole while it writes.
//
// How the class is put together
// -----------------------------
// * Serialisation. Every public operation is synchronous and runs under m_mutex, so the
//   operations of one store never interleave. Main-thread code calls them through
//   withBackgroundWork, or withUserInitiatedWork for what a person waits on (the search
//   and preview connections); the caller's cancellation token is then the thread's
//   current token, which SQLite's progress handler and the FTS5
//   functions read. A public operation begins with `const QMutexLocker locker(&m_mutex);`
//   and never calls another public operation (QMutex is not recursive): work shared by
//   several operations lives in private helpers, which assume the lock is held.
// * Statements. All SQL goes through m_connection (Store/SQLiteConnection.h): query()
//   with bindings, deadline and cancellation, scalarInt(), withTransaction(), and
//   SQLiteStatement (Store/SQLiteStatement.h) for the few operations that bind or step
//   themselves. Values are bound by SQLiteBindable's rules and read back as SQLiteRow.
//   Statements are prepared per call; nothing is cached. Helpers whose names end in
//   InTransaction expect a transaction that their caller opened; transactions never nest.
// * Errors. SQLiteError (Model/SQLiteError.h) for every failure, QueryBudgetExceeded for a
//   spent deadline, CancellationError passed through unchanged. Nothing is retried and no
//   error becomes an empty result.
// * Layout. The operations are declared below in one section per area, and each area is
//   implemented in its own file, SQLiteIndexStore<Area>.cpp. An area adds its operations
//   to its section, its private helpers and state to the private part under the same
//   heading, and its file to src/Store/CMakeLists.txt. Statement texts that several areas
//   share (filter conditions, sort clauses, result rows) live in their own small types in
//   src/Store rather than in this class.
class SQLiteIndexStore {
public:
    // ---- Construction and the database's files (SQLiteIndexStore.cpp) -----------------
    //
    // Opens databasePath. The write store creates the folder, consumes a pending rebuild
    // request (the old files are moved aside, the request becomes the restore
    // configuration), and replaces a corrupt database with a new one after moving the
    // damaged files aside. Before any of that it takes the data folder's lock for its whole
    // life (shared with the process's other write stores there): while another process
    // holds it, it throws SQLiteError with a sentence that names the folder; on a file
    // system that refuses flock but keeps record locks it opens without
    // (dataFolderLockNotice()); on one that refuses record locks, which SQLite's own locks
    // are, it throws SQLiteError with DataFolderLock::noFileLocksMessage(). A read-only
    // store only opens. Throws SQLiteError, PosixError or JsonDecodingError; a store that
    // fails to construct does not exist.
    SQLiteIndexStore(QString databasePath, bool readOnly);
    ~SQLiteIndexStore();
    SQLiteIndexStore(const SQLiteIndexStore &) = delete;
    SQLiteIndexStore &operator=(const SQLiteIndexStore &) = delete;

    // Fixed at construction; readable without taking the lock.
    const QString &databaseURL() const { return m_databaseURL; }
    bool isReadOnly() const { return m_readOnly; }
    // Empty but for a write store that opened its data folder without the folder's lock, as
    // the file system refuses flock: then the console's sentence that says so.
    QString dataFolderLockNotice() const;

    // A read-only store keeps reading the file it opened, also after a reset of the write
    // store moved that file aside as damaged and created a new one at the path. This opens
    // the file now at the path when it is another than the one open, and says whether it
    // did. Throws SQLiteError when the new file cannot be opened; the store is then closed
    // and every later operation throws, rather than reading the damaged copy. A write store
    // never reopens (it replaces its own connection).
    bool reopenIfReplaced();

    // The canonical paths of the database and its "-wal", "-shm" and "-journal" files.
    QSet<QString> managedFilePaths() const;
    // Bytes used by the database, its side files, its pre-migration backups and the
    // files moved aside from it.
    qint64 databaseFootprintBytes() const;

    static QSet<QString> managedFilePaths(const QString &databasePath);
    // Never fails: what cannot be measured is left out.
    static qint64 databaseFootprintBytes(const QString &databasePath);
    // Moves the database and its side files to their own names + ".corrupt-" + seconds +
    // "-" + an upper-case UUID (one suffix for all), logging one line to the system log.
    // The side files go first and the database last, so that a stop in between never
    // leaves a log without its database for SQLite to delete. Throws PosixError for the
    // first move that fails; files already moved stay moved.
    static void moveCorruptDatabaseAside(const QString &databasePath);
    // The rebuild request and the restore configuration beside the database.
    static QString rebuildRequestPath(const QString &databasePath);
    static QString restoreConfigurationPath(const QString &databasePath);

    // ---- Document counts (SQLiteIndexStore.cpp) ----------------------------------------
    qint64 indexedDocumentCount() const;
    qint64 failedDocumentCount() const;
    qint64 ignoredDocumentCount() const;
    qint64 skippedDocumentCount() const;

    // ---- Index roots (SQLiteIndexStoreRoots.cpp) ---------------------------------------
    //
    // Roots are stored under their upper-case UUID text; a document belongs to the root
    // whose path equals its root_path. Reading throws SQLiteError "Corrupt index root row"
    // for a row that does not fit IndexRoot.

    // Whole-computer roots first, then by path.
    QList<IndexRoot> fetchRoots() const;
    // Inserts the root or replaces every field of the one with its id. A second root with
    // the same path fails on the path's UNIQUE constraint.
    void upsertRoot(const IndexRoot &root);
    // Moves the root and rewrites the paths of its documents in one transaction, keeping
    // every document id; the root's scan state is cleared, as a moved root needs a full
    // scan. A move to the root's own canonical path returns it unchanged. Throws
    // SQLiteError for a path that is not absolute or holds a NUL, for an id without a
    // row, and when a document of the root lies outside it (nothing is then changed).
    IndexRoot relocateRoot(const QUuid &id, const QString &to);
    // Removes the root in one transaction. Its documents that lie at or under another
    // root go to the most specific such root; the rest are deleted with their text. An id
    // without a row is no error.
    void deleteRoot(const QUuid &id);
    // Scan state after a scan. An id without a row changes nothing.
    void setLastScan(double date, const QUuid &forRoot);
    void setLastEventID(quint64 eventID, const QUuid &forRoot);
    // Paths of PDF and image documents in any state: their OCR page checkpoints are kept.
    QStringList checkpointSourcePaths() const;

    // ---- Documents and persistence batches (SQLiteIndexStoreDocuments.cpp) -------------
    //
    // Every public write here runs in one transaction of its own: on any failure the
    // database is left exactly as before the call. Dates are seconds since 1970.

    // Writes the operations in list order, all or none. Upserts replace a document's
    // full-text row and page map and drop its content digest; a digest that comes with an
    // indexed document is stored when it still matches the document's revision. An empty
    // list opens no transaction.
    //
    // The new full-text rows of a list's upserts are inserted after its other statements,
    // just before the commit. Every statement that may need to undo its own part (one with
    // triggers, or that writes many rows) has each full-text table write out the terms it
    // holds in memory first, as a segment of its own; in list order that happened once per
    // document, and cost more than the rows themselves. The full-text statements still run
    // in list order among themselves, and none of the others reads them, so the rows
    // written are the same. Unless set otherwise, see setBatchesWrittenAsDesigned().
    void apply(const QList<IndexPersistenceOperation> &operations);
    // After this is set, apply() runs every statement in list order: the designed order,
    // which the deferred full-text rows are tested against.
    void setBatchesWrittenAsDesigned(bool designed);
    std::optional<DocumentRecord> fetchDocument(const QString &path) const;
    // Only the paths that have a row appear in the result.
    QHash<QString, DocumentRecord> fetchDocuments(const QStringList &paths) const;
    // Deletes the document at the path and every document below it, with their text;
    // returns the number of document rows deleted.
    qint64 deleteDocuments(const QString &atOrUnder);
    // Deletes the root's documents last seen strictly before the date (a scan stamps
    // everything it meets with its start time); the second form only those below
    // withinPrefix (with or without a trailing "/"), never the prefix itself. Return the
    // number of document rows deleted.
    qint64 deleteMissingDocuments(const QString &underRootPath, double olderThan);
    qint64 deleteMissingDocuments(const QString &underRootPath, const QString &withinPrefix, double olderThan);
    // Stamps the root's documents whose lower-cased file type is not among the enabled
    // extensions (all of them when none is enabled), so that the clean-up after a scan
    // keeps documents of switched-off types. Pass the extensions in lower case.
    void preserveDisabledDocuments(const QString &under, const QSet<QString> &enabledExtensions, double seenAt);
    // Stamps the documents at or below each path (folders the scan could not read).
    void preserveDocuments(const QStringList &under, double seenAt);
    // The document's deep-OCR flag; an id without a row changes nothing.
    void setPendingDeepOCR(bool pending, qint64 forDocumentID);

    // ---- Listings, page maps and indexed-page preview (SQLiteIndexStoreListings.cpp) ---
    //
    // Reads besides search: the failed-files window, the recent documents shown for an empty
    // query, stored texts and page maps, and the page of a result shown in the preview.

    // Documents in the state, ordered by file name in byte order (upper case before lower
    // case); a negative limit is 0. Throws SQLiteError "Corrupt document row" for any row
    // that does not fit.
    QList<DocumentRecord> fetchFailedDocuments(qint64 limit) const;
    QList<DocumentRecord> fetchIgnoredDocuments(qint64 limit) const;
    // An id without a row changes nothing.
    void setExtractionStatus(ExtractionStatus status, qint64 forDocumentID);
    // Absent without a stored map; a map that does not decode throws JsonDecodingError.
    std::optional<DocumentPageMap> pageMap(qint64 forDocumentID) const;
    std::optional<QString> content(qint64 forDocumentID) const;
    // Ids without a stored text are missing from the result. A positive maxCharacters cuts
    // each text to that many characters inside SQLite.
    QHash<qint64, QString> contents(const QList<qint64> &forDocumentIDs,
                                    std::optional<qint64> maxCharacters = std::nullopt) const;
    // Whether a document that is not ignored was read by another parser version than the
    // one now expected for its type. Extensions compare lower-cased; of two that differ only
    // in case, the later one in the map's order wins.
    bool hasDocumentsNeedingParserUpgrade(const std::map<QString, QString> &expectedParserVersions) const;
    // Indexed documents narrowed by the filters, one page of them in the given order
    // (relevance means newest first); negative limits and offsets are 0. Rows that do not
    // fit a result are left out.
    QList<SearchResult> recentDocuments(const SearchResultFilters &filters, qint64 limit, qint64 offset,
                                        const ResultSortOrder &orderBy) const;
    qint64 countRecentDocuments(const SearchResultFilters &filters) const;
    // The page of a PDF or image result that holds its match: the best passage of the
    // ranking expression when one is given and the document has a page map, else the page
    // that holds the snippet. Other results give the empty preview without a statement. A
    // page map that does not decode and a ranking expression that FTS5 rejects throw.
    IndexedPagePreview indexedPagePreview(const SearchResult &result,
                                          const std::optional<QString> &rankingExpression) const;

    // ---- Full-text search and search membership (SQLiteIndexStoreSearch.cpp) ----------
    //
    // A plan's set query decides which documents match; the filters narrow them. The
    // full-text set query is evaluated into the connection's temporary table search_set
    // once per distinct set query, bindings and search content version, and the counts,
    // types and pages of a search read that table. What a search works out over the table
    // (its figures, relevance ranking and excerpts) is kept with it, so that asking again
    // for a longer page of the same search (a load-more) makes only what is new. Negative
    // limits and offsets count as 0. A plan given as none stands for every indexed document.

    // One page in any order. In relevance order at most 2000 filtered matches are ranked
    // by bm25 with relevance adjustments, more by recency with ranked probes; every other
    // order is sorted, limited and offset in SQL.
    QList<SearchResult> search(const SearchQueryPlan &plan, const SearchResultFilters &filters, qint64 limit,
                               qint64 offset, bool includeSnippet, const ResultSortOrder &orderBy);
    qint64 countSearchResults(const SearchQueryPlan &plan, const SearchResultFilters &filters) const;
    // Upper-case types among the matches, sorted without regard to case; the type filters
    // are disregarded, the allowed and excluded types are not.
    QStringList availableFileTypes(const std::optional<SearchQueryPlan> &plan,
                                   const SearchResultFilters &filters) const;
    // Matches per non-empty upper-case type under all filters.
    QHash<QString, qint64> fileTypeCounts(const std::optional<SearchQueryPlan> &plan,
                                         const SearchResultFilters &filters) const;
    // The count, the types and the first page under resultFilters and the per-type counts
    // under facetFilters, in one locked visit that evaluates the full-text query at most
    // once.
    BooleanSearchBundle booleanSearchBundle(const SearchQueryPlan &plan, const SearchResultFilters &resultFilters,
                                            const SearchResultFilters &facetFilters, qint64 limit,
                                            bool includeSnippet, const ResultSortOrder &orderBy);
    // Relevance-ordered bundles hold their membership in memory, with the facts of every
    // document row, wherever those facts read as SQL reads the rows; otherwise, and always
    // after this is set, they run the designed statements over the membership table. Both
    // give the same bundles: the designed statements are what the held searches are tested
    // against.
    void setSearchesAsDesigned(bool designed);
    // The full-text statements of a held search are split over the held documents into
    // ranges of at least this many documents (2,048 unless set), each walked by its own
    // connection at once, up to one per processor and at most eight. Read-only stores
    // only.
    void setDocumentsPerReadRange(qsizetype documents);
    // For tests: the readers a split statement uses at most, the search connection's own
    // included, instead of one per processor up to eight, so that it splits on a machine of
    // any size. Before the store's first search, which opens the readers.
    void setReaderCount(int readers);
    // Reads ahead what the first relevance-ordered search of the store reads before it can
    // answer: the facts of every document row, a part of 2 read ranges' documents at a
    // time, the store free between parts. Meant for the moment the search side opens,
    // before anyone types; a search that arrives meanwhile waits for no more than the part
    // in hand, reads the parts left itself over the readers beside the search connection,
    // and leaves nothing for the read-ahead; a later call reads only what changed since.
    // The thread's current token cancels it, leaving the rest of the read to the next
    // search. Nothing while searches run as designed.
    void prepareSearches();
    // Runs, for tests, after each part a read-ahead has read, with the store free.
    void setBetweenReadAheadParts(std::function<void()> seam);
    // Runs, for tests, after a search has read the message files' headers in parts over the
    // readers, with the number of parts, the store held.
    void setAfterMessageHeadersReadInParts(std::function<void(int)> seam);

    // ---- Ranked pages and snippets (SQLiteIndexStoreRanking.cpp) -----------------------

    // ---- Search fallbacks: file names, OCR misreadings, short names (SQLiteIndexStoreFallbacks.cpp)
    //
    // Second-chance searches around a Boolean search. The two that run while the user
    // waits work within a time budget on the boot clock and answer with nothing once it is
    // spent, even when their statement had just completed; cancellation and every other
    // error pass through.

    // Documents in any extraction state whose file name holds every trimmed term, in any
    // order and ignoring ASCII case; the filters' own name terms are disregarded. The
    // relevance order lists the newest first. Blank terms alone find nothing.
    QList<SearchResult> searchByFileNameTerms(const QStringList &terms, const SearchResultFilters &filters,
                                              qint64 limit, const ResultSortOrder &orderBy) const;
    // Indexed PDF and image documents matching the plan's words or their typical
    // misreadings, each with its excerpt and the expression that found it. Nothing when
    // the plan has no such expression, the budget runs out, or more than 20 documents
    // match. `excluding` holds the ids of the results the caller already shows.
    QList<SearchResult> ocrFallbackSearch(const SearchQueryPlan &plan, const SearchResultFilters &filters,
                                          const QList<qint64> &excluding, std::chrono::nanoseconds budget) const;
    // A replacement for a three-character word the vocabulary does not know, taken from
    // the names of indexed documents whose file names hold all 1 to 3 anchors (each known
    // to the vocabulary). None when more than 64 names qualify or the budget runs out.
    std::optional<QString> shortNameCorrection(const QString &word, const QStringList &anchors,
                                               const SearchResultFilters &filters,
                                               std::chrono::nanoseconds budget = std::chrono::milliseconds(30)) const;

    // ---- Deep OCR (SQLiteIndexStoreDeepOCR.cpp) ----------------------------------------
    //
    // Documents whose stored text is provisional wait with pending_deep_ocr = 1. A
    // deferral is kept per document in ocr_retry_schedule together with the document's
    // last_indexed_at, and counts only while that still equals the document's: indexing
    // the document again retires it without a delete. enabledExtensions limits every
    // operation to indexed documents of those types (compared lower-cased); absent means
    // every type, an empty set none. Dates are seconds since 1970.

    // Pending documents, newest modified first (ties by descending id), skipping those whose
    // current retry time lies after `now`. With `before` (a record with an id), the list
    // continues after it. A negative limit lists nothing.
    QList<DocumentRecord> fetchPendingDeepOCRDocuments(qint64 limit, const std::optional<DocumentRecord> &before,
                                                       const std::optional<QSet<QString>> &enabledExtensions,
                                                       double now);
    // Flags indexed PDFs whose notes say OCR was limited to some pages and, with the
    // option, those whose notes mention OCR pages not read at the accurate level. Returns
    // the number of documents flagged.
    qint64 backfillPendingDeepOCRFromDiagnostics(bool includePreviousOCR);
    // Documents waiting for a retry count too.
    qint64 pendingDeepOCRCount(const std::optional<QSet<QString>> &enabledExtensions) const;
    // Postpones the document until now + delay; without a delay, by one hour doubling with
    // every deferral of the same indexed version, at most a day. A document without an id,
    // or one indexed again since the record was read, is left alone.
    void deferDeepOCR(const DocumentRecord &document, double now, std::optional<double> delay);
    // The earliest current retry time of a pending document, past ones included.
    std::optional<double> nextDeepOCRRetry(const std::optional<QSet<QString>> &enabledExtensions);
    // Stores OCR text for the document if its row is still the one `expected` describes
    // (same id, last indexed time, fingerprint and root, indexed, still pending); returns
    // false and writes nothing otherwise. With `pending` false the document stops waiting,
    // its retry row goes, and a digest given with it marks the text as final.
    bool commitDeepOCR(const DocumentRecord &document, const QString &text, bool pending,
                       const DocumentRecord &expected, const std::optional<VerifiedFileContent> &verifiedContent,
                       const std::optional<DocumentPageMap> &pageMap);

    // ---- Verified content and duplicates (SQLiteIndexStoreDuplicates.cpp) --------------
    //
    // Indexed files with equal digests and file types are identical copies. A digest row
    // counts only while its indexed_at and parser_version equal its document's and the
    // document is indexed, so re-indexing a document retires its digest without a delete.

    // Indexed documents after the id, in ascending id order, with a fingerprint and no
    // digest row, that share type, size and fingerprint with another indexed document.
    // The limit is clamped to 1...200; an empty set of extensions lists nothing.
    QList<DocumentRecord> duplicateVerificationCandidates(qint64 afterID, qint64 limit,
                                                          const std::optional<QSet<QString>> &enabledExtensions) const;
    // The document's current digest; an unreadable stored digest reads as none.
    std::optional<VerifiedFileContent> verifiedFileContent(const DocumentRecord &document) const;
    // Records a digest taken of the file while the row still describes the hashed revision
    // of `expected`; returns false and writes nothing when the row changed or the digest
    // belongs to another revision. Recording the digest already on record changes nothing.
    bool recordVerifiedFileContent(const VerifiedFileContent &content, const DocumentRecord &expected);
    // Whether a finished, text-verified document of that type (as stored), size,
    // fingerprint and parser version exists.
    bool hasReusableOCRCandidate(qint64 size, const QString &fingerprint, const QString &fileType,
                                 const QString &parserVersion) const;
    // The final text of the lowest-id copy in the group read by that parser version, not
    // waiting for deep OCR and not truncated. excludingID -1 leaves nothing out.
    std::optional<ReusableOCRText> reusableOCRText(const DuplicateGroupKey &key, const QString &parserVersion,
                                                   qint64 excludingID) const;
    // Result id -> its group, for file results that still match their document row and
    // whose group has at least two current copies.
    QHash<qint64, DuplicateMatchInfo> duplicateMatchInfo(const QList<SearchResult> &results) const;
    // The group's copies in ascending id order; limit clamped to 1...500.
    QList<SearchResult> duplicateLocations(const DuplicateGroupKey &key, qint64 offset, qint64 limit) const;

    // ---- Vocabulary and spelling (SQLiteIndexStoreVocabulary.cpp) ----------------------
    //
    // Words are looked up by their stem, made by the full-text table's own tokenizer, so a
    // word matches the vocabulary exactly as indexed text does. Candidates come from the
    // vocabulary cache once it is complete and straight from the full-text index until
    // then. The cache is copied from the index one first-character bucket at a time, each
    // in a transaction of its own, so an interrupted rebuild resumes where it stopped;
    // rebuildVocabularyCache (Store/VocabularyCacheRebuild.h) drives the steps.

    // The number of documents that contain the word's stem.
    qint64 vocabularyOccurrences(const QString &word) const;
    // A suggestion only for a word whose stem no document contains.
    VocabularyCorrection vocabularyCorrection(const QString &word) const;
    // The correction offered to a person: a word as the indexed text writes it, not the
    // term the index holds ("database", not "databas"). The baseline counts the
    // documents the word finds as a search looks for it, so a word that already finds
    // documents through the words beginning with it ("chocolat") gets no suggestion.
    // Reads the text of at most a few documents per suggestion it weighs, and only their
    // beginnings.
    VocabularyCorrection spellingCorrection(const QString &word) const;
    // True without a complete cache, and once the number of indexed documents has moved
    // by 10 % or more since the cache was finished.
    bool vocabularyCacheNeedsRebuild() const;
    // Resumes an interrupted rebuild or starts afresh; returns the first term still to
    // copy, or none when the vocabulary is empty (the cache is then complete, and empty).
    std::optional<QString> beginVocabularyCacheRebuild();
    // Copies every term that begins with the first character of startingAt; finishing the
    // last bucket makes the cache complete. Throws SQLiteError "Vocabulary cache cursor is
    // empty" for an empty start term.
    VocabularyCacheBucket buildVocabularyCacheBucket(const QString &startingAt);

    // ---- Embeddings (SQLiteIndexStoreEmbeddings.cpp) -----------------------------------
    //
    // Chunk embeddings of the semantic re-ranker, one row per document, chunk and provider,
    // the vector as little-endian float32 components. The table is not part of the schema:
    // every operation here creates it when it is missing. Rows have no foreign key and
    // outlive their document until deleteOrphanedEmbeddings.

    // Document id -> its embeddings of that provider in ascending chunk order; ids without
    // rows are absent. Malformed rows are left out; a blob is read as whole components.
    QHash<qint64, QList<DocumentEmbedding>> fetchEmbeddings(const QList<qint64> &documentIDs,
                                                            const QString &provider);
    // Writes every embedding, or none on failure. Chunks the list does not name keep their
    // rows; of two entries for the same chunk the later one stays.
    void upsertEmbeddings(const QList<DocumentEmbedding> &embeddings, const QString &provider);
    // Removes the rows whose document is gone; returns how many.
    qint64 deleteOrphanedEmbeddings();
    // Rows of every provider.
    qint64 embeddingCount();
    void clearEmbeddings();

    // ---- Retired mail (SQLiteIndexStoreMail.cpp) ---------------------------------------
    //
    // Messages cached by the retired cloud-mail feature stay searchable and viewable until
    // the user removes them; nothing adds messages any more. A mail result carries the
    // negated id of its message, so mail and file results never share an id. A plan here
    // is compiled again against the mail tables; absent means no full-text condition.

    // Up to `limit` results (a negative limit gives none), or none when neither the plan
    // nor a filter narrows the search. Up to 2000 matches are ranked by bm25 when the plan
    // has a ranking expression (better first, ties newest first); more are listed newest
    // first, unranked.
    QList<SearchResult> searchMail(const std::optional<SearchQueryPlan> &plan, const MailSearchFilters &mailFilters,
                                   qint64 limit) const;
    // 0, without a statement, when nothing narrows the search.
    qint64 countMailSearchResults(const std::optional<SearchQueryPlan> &plan,
                                  const MailSearchFilters &mailFilters) const;
    // The newest messages as results; a negative limit gives none.
    QList<SearchResult> recentMailMessages(qint64 limit) const;
    // The message of a mail result with its body; absent for a file result id (0 or more)
    // and for a message that is gone. Throws SQLiteError "Corrupt mail message row".
    std::optional<MailMessage> mailMessage(qint64 forResultID) const;
    // The message as plain text for the preview: sender, recipients, subject, date in the
    // user's locale, folder, an empty line and the body (or its preview).
    std::optional<QString> mailContent(qint64 forResultID) const;
    qint64 mailMessageCount() const;
    // Ordered by address without regard to ASCII case. Throws SQLiteError "Corrupt mail
    // account row" for any row that does not fit.
    QList<MailAccount> fetchMailAccounts() const;
    // Inserts the account or replaces every field of the one with its id.
    void upsertMailAccount(const MailAccount &account);
    // Deletes every message, its full-text row and every account, all or nothing.
    void removeRetiredMail();

    // ---- Maintenance: rebuild requests, reset, compaction, backup (SQLiteIndexStoreMaintenance.cpp)
    //
    // Work on the database as a whole, on the write connection. A rebuild goes: the request
    // is written here; the next construction of the write store moves the old database
    // aside and turns the request into the restore configuration; the composition root
    // then restores that configuration into the new, empty database.

    // Saves the roots, the accounts and up to 100000 ignored documents as the rebuild
    // request, replacing an earlier request atomically; the database is not touched. When
    // the ignored documents cannot be read (a damaged database, the very case a rebuild
    // is for), the request is saved without them and the system log says so.
    void requestFileRebuild(const QList<IndexRoot> &roots, const QList<MailAccount> &accounts);
    // The same for the stored roots, no accounts and up to 100000 ignored documents, all
    // read in the visit that saves them. A request that would silently drop the ignored
    // documents makes the next launch index them again, so here a failed read fails the
    // request and leaves an earlier one as it was.
    void requestFileRebuildOfStoredLocations();
    // Puts a waiting restore configuration into the database: the roots with their scan
    // state cleared, the accounts ready to synchronise again, the ignored documents without
    // text. Then deletes the file and clears the corruption flag. Without a file nothing
    // happens. On failure the file stays, and rows already written are written again
    // harmlessly by the next attempt. Throws SQLiteError, PosixError or JsonDecodingError.
    void restoreRecoveryConfiguration();
    // Empties the index in one transaction, then compacts. Keeping the roots keeps them,
    // with their scan state cleared, and the ignored documents with their text; otherwise
    // every root and document goes. Embeddings and the vocabulary cache always go; the
    // mail tables stay. A database too damaged to be emptied is moved aside and replaced
    // by a new one that holds whatever of this could still be read from the old (the
    // system log names what could not); the outcome says so. Throws when the reset fails;
    // once it is committed, a failed compaction is reported in the outcome instead
    // (cancellation still throws).
    struct DatabaseResetOutcome resetDatabase(bool keepingRoots);
    // Checkpoints the WAL, requires max(2 × footprint, 64 MiB) free on the database's
    // volume, optimises both full-text indexes and vacuums. Fails while a reader keeps the
    // checkpoint from completing, and when the space is not there.
    void compactDatabase();
    // Copies the live database into a new file (mode 0600) at destinationPath with SQLite's
    // online backup, consistent as of one moment even while other connections write. An
    // existing file is never written over ("Choose a new backup file"); a copy that fails
    // is removed again.
    void exportBackup(const QString &destinationPath);
    // Empties the parser version of every document that is not ignored, so that the next
    // scan extracts them again; their content digests go with the change.
    void invalidateDocumentParsers();

private:
    // ---- Construction and the database's files ----
    static std::unique_ptr<SQLiteConnection> openWriteConnection(const QString &databasePath,
                                                                 std::unique_ptr<DataFolderLock> &folderLock);

    const QString m_databaseURL;
    const bool m_readOnly;
    // A write store's; declared before the connection so that it is let go only after the
    // connection has closed.
    std::unique_ptr<DataFolderLock> m_folderLock;
    // Serialises every public operation; see the comment at the top.
    mutable WaitedForMutex m_mutex;
    // Open for the store's whole life, but for a reset that replaces a damaged database:
    // that opens a new connection, or leaves this one closed should the new database fail
    // to open. Closed when the store goes.
    std::unique_ptr<SQLiteConnection> m_connection;
    // The device and inode of the file a read-only store opened.
    std::pair<dev_t, ino_t> m_openedFile {};

    // ---- Index roots ----
    std::optional<IndexRoot> fetchRoot(const QUuid &id) const;
    QList<IndexRoot> fetchAllRoots() const;
    // The one statement that writes a root row, for upserts, moves and restores.
    void writeRoot(const IndexRoot &root);
    static IndexRoot makeIndexRoot(const SQLiteRow &row);

    // ---- Documents and persistence batches ----
    //
    // The *InTransaction helpers and deleteContentRows expect a transaction their caller
    // opened.
    //
    // The new full-text rows of one document, in the three full-text tables.
    struct ContentRows {
        qint64 documentID = 0;
        QString text;
        QString fileName;
    };
    // Inserts or updates the document found by path (the record's own id is ignored),
    // replaces its full-text row and page map, drops its content digest, sets the
    // deep-OCR flag when one is given and moves the search content version. With
    // deferredRows the new full-text rows are appended there, for insertContentRows() to
    // write later in the transaction; any earlier ones are written first when the
    // document's old rows are taken out, so the full-text statements keep their order.
    void upsertInTransaction(const DocumentRecord &document, const QString &text,
                             std::optional<bool> pendingDeepOCR, const std::optional<DocumentPageMap> &pageMap,
                             std::vector<ContentRows> *deferredRows = nullptr);
    // Inserts the rows in order and empties the list.
    void insertContentRows(std::vector<ContentRows> &rows);
    // Writes the seen updates, each path at most once among them; nothing for none.
    void markDocumentsSeenInTransaction(const QList<DocumentSeenUpdate> &updates);
    void deleteDocumentsAtOrUnderInTransaction(const QString &path);
    // "DELETE FROM document_content_fts WHERE " + condition, with the bindings in order.
    void deleteContentRows(const QString &condition, const std::vector<SQLiteBindable> &bindings);
    std::optional<qint64> documentID(const QString &forPath) const;
    // The column list that makeDocumentRecord reads, ending in "FROM documents\n": a
    // statement appends its own condition.
    static QString documentRecordColumns();
    // Throws SQLiteError "Corrupt document row" for a row that does not fit.
    static DocumentRecord makeDocumentRecord(const SQLiteRow &row);
    void storePendingDeepOCR(bool pending, qint64 documentID);
    // The one writer of digest rows. Writes nothing unless the document has an id and the
    // digest's revision is the document's (same size, modification times less than a
    // microsecond apart).
    void saveVerifiedFileContent(const VerifiedFileContent &content, const DocumentRecord &document,
                                 bool textVerified);

    // ---- Listings ----
    // The failed and ignored listings: status is the stored text of the state.
    QList<DocumentRecord> fetchDocumentsInState(const QString &status, qint64 limit) const;

    // ---- Full-text search ----
    //
    // Fills search_set with the ids of the plan's set query unless it already holds them;
    // afterwards the membership query stands for that set query. A failed fill leaves no
    // table and no cache.
    void materializeSearchMembership(const SearchQueryPlan &plan);
    QList<SearchResult> searchPage(const SearchQueryPlan &plan, const SearchResultFilters &filters, qint64 limit,
                                   qint64 offset, bool includeSnippet, const ResultSortOrder &orderBy);
    // A page in an order other than relevance, ordered, limited and offset in SQL; without
    // excerpts.
    QList<SearchResult> sortedSearchPage(const SearchQueryPlan &plan, const SearchResultFilters &filters,
                                         qint64 limit, qint64 offset, const ResultSortOrder &orderBy) const;
    qint64 countMatches(const SearchQueryPlan::SQLSetQuery &setQuery, const SearchResultFilters &filters) const;
    // The "FROM" and "WHERE" clauses of the documents of setQuery that pass the filters, the
    // row named "d", with their bindings; read from the membership table's facts where they
    // hold all the filters read.
    static SearchQueryPlan::SQLSetQuery matchingRows(const SearchQueryPlan::SQLSetQuery &setQuery,
                                                     const SearchResultFilters &filters);
    QStringList matchingFileTypes(const SearchQueryPlan::SQLSetQuery &setQuery,
                                  const SearchResultFilters &filters) const;
    QHash<QString, qint64> matchingFileTypeCounts(const SearchQueryPlan::SQLSetQuery &setQuery,
                                                  const SearchResultFilters &filters) const;
    // The members of the current membership that pass the filters, as a set query: the
    // membership query itself without filters, else the connection's temporary table
    // search_set_filtered, filled once per membership and filters.
    SearchQueryPlan::SQLSetQuery filteredMembers(const SearchResultFilters &filters);
    // One pass over the members; with listing terms, it also orders them for the recent
    // listing of a relevance ranking by those terms.
    MatchTally tallyMatches(const SearchQueryPlan::SQLSetQuery &members,
                            const std::optional<QStringList> &listingTerms) const;
    // None while a refill is under way and after one failed.
    std::optional<CachedSearchMembership> m_cachedSearchMembership;
    qint64 searchContentVersion() const;

    // ---- Searches of a membership held in memory (SQLiteIndexStoreHeldSearch.cpp) ----
    //
    // Makes the cached membership the plan's, held in memory, unless it already is; false,
    // leaving the cache as it was, while the document facts are not regular.
    bool holdSearchMembership(const SearchQueryPlan &plan);
    // Brings the document facts to the content version.
    void refreshSearchFacts(qint64 version);
    BooleanSearchBundle heldSearchBundle(const SearchQueryPlan &plan, const SearchResultFilters &resultFilters,
                                         const SearchResultFilters &facetFilters, qint64 limit, bool includeSnippet);
    const std::vector<CachedSearchMembership::HeldMember> &heldFilteredMembers(const SearchResultFilters &filters);
    // One pass over the members that pass the filters, as tallyMatches makes it.
    MatchTally tallyHeldMembers(const std::vector<CachedSearchMembership::HeldMember> &members,
                                const SearchResultFilters &filters,
                                const std::optional<QStringList> &listingTerms) const;
    SearchDocumentFacts m_searchFacts;
    // The expression as the held search's statements run it: with each prefix phrase that
    // only one term of the index begins with written as that term (LoneTermPrefixes). The
    // designed statements run it as it is.
    QString statementExpression(const QString &expression) const;
    // Per term, whether another term of the index begins with it, as of m_prefixTermsVersion.
    mutable QHash<QByteArray, bool> m_prefixTerms;
    mutable qint64 m_prefixTermsVersion = -1;
    // The members whose phrase matches are being tested, while they are.
    std::vector<qint64> m_heldCandidates;
    // Inclusive rowid ranges that split the held documents into parts of about equal
    // size, one per reader that a statement over them may use at once; a single range
    // over every rowid where the index is too small to gain from splitting.
    std::vector<std::pair<qint64, qint64>> heldRowidRanges() const;
    // The distinct rowids, ascending, of a statement over the full-text table alone
    // (SearchQueryCompiler::OneMatch::fullTextRows), one range of heldRowidRanges per
    // reader at once. Each part still merges the doclists of a prefix whole, as FTS5 does
    // before any rowid bound narrows them, but steps over only its own share of the rows:
    // stepping the rows out costs as much as the merge, and the literal or proximity test
    // that a statement may make of each row costs more.
    std::vector<qint64> heldRowIDs(const QString &sql, const QStringList &bindings);
    // The members that heldRowIDs' rows make, the searchable ones with facts: each part's
    // rows are looked up among the facts on that part's own thread.
    std::vector<CachedSearchMembership::HeldMember> heldMatchMembers(const QString &sql, const QStringList &bindings);
    // Runs the statement over each of the ranges at once, and hands each part's distinct
    // rowids, ascending, to take(ids, part) on that part's thread.
    void inHeldRowRanges(const std::vector<std::pair<qint64, qint64>> &ranges, const QString &sql,
                         const QStringList &bindings,
                         const std::function<void(std::vector<qint64> &&, int)> &take) const;
    // The parts that work over `items` in memory is split into, one per reader at most:
    // a part of fewer items than twice a read range's documents is not worth a thread.
    int heldWorkParts(std::size_t items) const;
    // Runs work(part) once per part, all at once: the first in this thread, the others on
    // the readers' threads.
    void inHeldParts(int parts, const std::function<void(int)> &work) const;
    // Runs work(connection, part) once per part of ranges (heldRowidRanges), all at once:
    // the first on the search connection in this thread, the others on the readers'.
    void inHeldRowidRanges(const std::vector<std::pair<qint64, qint64>> &ranges,
                           const std::function<void(const SQLiteConnection &, int)> &work) const;
    // Runs work(connection, part) once per part, at most one per reader, all at once: the
    // first on the search connection in this thread, the others on the readers'.
    void inHeldConnections(int parts, const std::function<void(const SQLiteConnection &, int)> &work) const;
    // The readers beside the search connection, opened with the first split statement;
    // read-only stores only.
    mutable std::unique_ptr<SQLiteReaderPool> m_readers;
    // The readers a split statement uses at most, the search connection's own included.
    int readerCount() const;
    std::optional<int> m_readerCount;
    qsizetype m_documentsPerReadRange = 2048;
    bool m_searchesAsDesigned = false;
    bool m_batchesWrittenAsDesigned = false;
    std::function<void()> m_betweenReadAheadParts;
    std::function<void(int)> m_afterMessageHeadersReadInParts;

    // ---- Ranked pages and snippets ----
    //
    // Relevance rankings of the current membership (the table must hold the plan's set
    // query). At most 2000 filtered matches are all ranked in memory by bm25 with the
    // relevance adjustments; more are ranked by the hits of a few probes, followed by the
    // newest of the rest as SQL lists them. A ranking is kept in the membership cache, so a
    // later, longer page of the same search continues it.
    //
    // The first `count` results of the ranking for the key; `total` is the number of
    // filtered matches, which chooses the ranking.
    // A listing order over the matches under the key's filters and file-name terms, when
    // the caller has one, spares the recency ranking sorting them again.
    // With excerptRows, a held search that ranks by probes makes the excerpts of its first
    // excerptRows results with the walks that measure the probe hits (see
    // rankProbeHitsWithExcerpts).
    QList<SearchResult>
    relevanceRanked(const CachedRelevanceRanking::Key &key, qint64 total, qint64 count,
                    std::optional<std::vector<CachedRelevanceRanking::ListingPlace>> listingOrder = std::nullopt,
                    qint64 excerptRows = 0);
    // The first `count` results of the ranking for the key, as relevanceRanked gives them,
    // but of a kept bm25 ranking only those in their places already: it looks for no words
    // as written, which the pages that show the others will.
    QList<SearchResult> placedAhead(const CachedRelevanceRanking::Key &key, qint64 total, qint64 count);
    // Sets each result's snippet from the membership's excerpts, making those it lacks.
    // When some must be made, so are those of the results `ahead` gives that are not yet:
    // each statement walks the whole match, and the excerpts of more documents cost little
    // beside it.
    void attachExcerpts(QList<SearchResult> &results, const QString &expression,
                        const std::optional<QString> &completeWordExpression,
                        const std::function<QList<SearchResult>()> &ahead = {});
    // `members` are those of filteredMembers for the key's filters.
    CachedRelevanceRanking bm25Ranking(const CachedRelevanceRanking::Key &key,
                                       const SearchQueryPlan::SQLSetQuery &members) const;
    // The bm25 ranking of exactly these results.
    CachedRelevanceRanking bm25RankingOf(const CachedRelevanceRanking::Key &key, QList<SearchResult> results) const;
    // Looks for the words as written in the unchecked documents of a bm25 ranking that
    // could stand among its first `rows` results, until those are the results, in the
    // order, that looking in every document would give.
    void settleWrittenWords(CachedRelevanceRanking &ranking, qint64 rows) const;
    // The probe hits in their order; no recent listing yet.
    CachedRelevanceRanking probeRanking(const CachedRelevanceRanking::Key &key,
                                        const SearchQueryPlan::SQLSetQuery &members) const;
    // Orders the probe hits gathered in ranking.ranked by the probe rules.
    void rankProbeHits(CachedRelevanceRanking &ranking) const;
    // The same for a ranking whose recent listing is made, and for a key with a ranking
    // expression: the excerpts of its first excerptRows results are made too, into the
    // membership's excerpts, by the same walks. Those results are known before the hits
    // are ordered: all hits, when fewer than excerptRows, then the listing's first rows; else
    // some of the hits, whose excerpts are all made.
    void rankProbeHitsWithExcerpts(CachedRelevanceRanking &ranking, qint64 excerptRows);
    // The ranking of the held members under the key's filters: the whole bm25 ranking, or
    // the probe hits with a recent listing long enough for `count` results, by the listing
    // order given or else one made from the members; with excerptRows, made as
    // relevanceRanked says.
    CachedRelevanceRanking
    heldRanking(const CachedRelevanceRanking::Key &key, bool byBm25, qint64 count,
                std::optional<std::vector<CachedRelevanceRanking::ListingPlace>> listingOrder, qint64 excerptRows);
    // The probe hits among the members, in no order.
    CachedRelevanceRanking heldProbeRanking(const CachedRelevanceRanking::Key &key,
                                            const std::vector<CachedSearchMembership::HeldMember> &members) const;
    // Makes the ranking's recent listing one of `rows` rows, ordered by SQL.
    void listRecentMatches(CachedRelevanceRanking &ranking, const SearchQueryPlan::SQLSetQuery &members,
                           qint64 rows) const;
    // The same from the ranking's listing order, fetching only the rows not listed yet.
    void listRecentMatchesInOrder(CachedRelevanceRanking &ranking, qint64 rows) const;
    // The recent listing's first sort key: "CASE WHEN ... THEN 0 ELSE 1 END", 0 for a file
    // name that holds one of the terms, with its bindings; none when no term is left after
    // trimming.
    static std::optional<SearchQueryPlan::SQLSetQuery> recentListingKey(const QStringList &fileNameTerms);
    // The rows "SELECT rowid, <columns>" of the expression's match among the ids, the ids
    // bound as many to a statement as the variable limit allows.
    std::vector<SQLiteRow> matchRows(const QList<qint64> &documentIDs, const QString &columns,
                                     const QString &expression) const;
    // The same with the columns of each statement's inclusive rowid range, if it has one.
    std::vector<SQLiteRow>
    matchRows(const QList<qint64> &documentIDs,
              const std::function<QString(std::optional<std::pair<qint64, qint64>>)> &columns,
              const QString &expression) const;
    // Whether the database has the index of written words (SQLiteSchema::createWrittenWordIndex).
    bool writtenWordsIndexed() const;
    // Per matching id; the later row wins for an id that comes back twice. rankMatches
    // adds both the bm25 ranks and the passage qualities to the measures.
    void rankMatches(const QList<qint64> &documentIDs, const QString &expression, RelevanceMeasures &measures) const;
    // With written words, only the documents that hold each phrase given a word as that
    // word written (SearchRelevance::writtenWords) have a quality.
    QHash<qint64, qint64> passageQualities(const QList<qint64> &documentIDs, const QString &expression,
                                           const QStringList &writtenWords = {}) const;
    // Excerpts from the expression's best passage; with a complete-word expression, a
    // passage holding every query word whole takes precedence where one exists.
    QHash<qint64, QString> snippets(const QList<qint64> &documentIDs, const QString &expression,
                                    const std::optional<QString> &completeWordExpression) const;
    // How many ids one bm25 or passage-quality statement binds beside its expression.
    qsizetype rankingChunkSize() const;

    // ---- Deep OCR ----
    struct OCREligibility;
    // The condition on documents that limits deep OCR to indexed documents of the enabled
    // types, with its bindings.
    static OCREligibility ocrEligibility(const std::optional<QSet<QString>> &enabledExtensions);
    // Creates ocr_retry_schedule on this connection's first need.
    void ensureOCRRetryTable();
    // The document row at the path, for the writes that compare it with their caller's
    // record inside their transaction.
    std::optional<DocumentRecord> currentDocument(const QString &path) const;
    // Whether the deep-OCR retry table is known to exist on this connection.
    bool m_ocrRetryTableReady = false;

    // ---- Verified content and duplicates ----
    std::optional<VerifiedFileContent> currentVerifiedFileContent(const DocumentRecord &document) const;
    // The page map stored for the document; a map that does not decode throws
    // JsonDecodingError.
    std::optional<DocumentPageMap> storedPageMap(qint64 documentID) const;

    // ---- Vocabulary and spelling ----
    bool tableExists(const QString &name) const;
    // Creates the vocabulary view on a writable connection that lacks it; a read-only
    // connection relies on the write connection having made it.
    void ensureVocabularyTable() const;
    // The first term the full-text tokenizer makes of the word, or the word itself when it
    // makes none.
    QString stemForSpelling(const QString &word) const;
    qint64 occurrencesInVocabulary(const QString &word) const;
    std::vector<SpellingCandidates::Candidate> vocabularyCandidates(const QString &lowerCasedWord) const;
    // The documents whose full text a search for the word finds.
    qint64 documentsMatchingWord(const QString &word) const;
    // The term as written in the first of the documents that hold it early in their text,
    // nearest the typed word; none when no beginning read holds it.
    std::optional<QString> writtenFormOf(const QString &term, const QString &typedWord) const;
    // Terms that begin with the scalar and are at most 2 characters longer or shorter
    // than termLength, most frequent first, at most 200.
    std::vector<SpellingCandidates::PrefilterRow> liveVocabularyPrefilter(char32_t firstScalar,
                                                                         qsizetype termLength) const;
    std::vector<SpellingCandidates::PrefilterRow> cachedVocabularyPrefilter(char32_t firstScalar,
                                                                           qsizetype termLength) const;
    std::optional<QString> vocabularyCacheMetaValue(const QString &key) const;
    // No value removes the key.
    void setVocabularyCacheMetaValue(const std::optional<QString> &value, const QString &key) const;
    bool vocabularyCacheIsComplete() const;
    // Makes the staging table the cache and records the indexed document count.
    void finalizeVocabularyCacheRebuildInTransaction() const;
    void dropVocabularyCacheTablesInTransaction() const;

    // ---- Embeddings ----
    // "CREATE TABLE IF NOT EXISTS document_embeddings", run before every use of the table.
    void ensureEmbeddingTable() const;

    // ---- Retired mail ----
    //
    // SQL conditions on mail_messages (alias m) with their bindings in placeholder order.
    struct MailConditions;
    static MailConditions mailFilterClauses(const MailSearchFilters &filters);
    // The plan's set query, compiled for the mail tables, first; then the filters.
    static MailConditions mailSearchConditions(const std::optional<SearchQueryPlan> &plan,
                                               const MailSearchFilters &filters);
    QList<MailAccount> readMailAccounts() const;
    std::optional<MailMessage> readMailMessage(qint64 resultID) const;
    // bm25 of the listed messages against the expression, per message id.
    QHash<qint64, double> mailBm25Ranks(const QList<qint64> &messageIDs, const QString &expression) const;
    // The messages of the account with their full-text rows.
    void deleteMailMessagesInTransaction(const QString &accountId);
    // "DELETE FROM mail_content_fts WHERE " + condition, with the bindings in order.
    void deleteMailContentRows(const QString &condition, const std::vector<SQLiteBindable> &bindings);
    // Inserts the account or replaces every field of the one with its id, for callers that
    // hold the lock.
    void writeMailAccount(const MailAccount &account);

    // ---- Maintenance ----
    // Writes the request atomically, for callers that hold the lock.
    void writeRebuildRequest(const IndexRecoverySnapshot &snapshot);
    // The compaction, for callers that hold the lock.
    void compact();
    // Reads what a reset keeps, as far as it can be read, closes the connection, moves the
    // files aside and opens a new database holding what was read.
    void replaceDamagedDatabase(bool keepingRoots);
};
