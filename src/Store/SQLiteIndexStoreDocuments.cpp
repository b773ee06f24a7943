/*
 * Reads and writes the documents table and the three full-text tables tied to each row by id.
 * apply runs a batch of operations in one transaction under the store mutex. Mark-seen updates are
 * grouped into multi-row statements. Upserts rewrite a document row, its page map and its
 * full-text rows. Deletes remove a path and everything below it. Content rows can be held back in
 * a vector and are flushed before any statement that might read or remove them. Readers rebuild
 * DocumentRecord values from one fixed column list and throw an SQLiteError for rows whose
 * required columns have the wrong type.
 */
#include "Store/SQLiteIndexStore.h"

#include "Model/Chunked.h"
#include "Model/DocumentPageMap.h"
#include "Model/DocumentRecord.h"
#include "Model/IndexPersistenceOperation.h"
#include "Store/SQLiteConnection.h"
#include "Store/SQLitePathPattern.h"
#include "Support/PipelinePhaseTimes.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <sqlite3.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Gives null when the column holds anything other than text, SQL NULL included. The index is not
// range-checked, so the caller must keep column within row.values.
const QString *textAt(const SQLiteRow &row, int column)
{
    return std::get_if<QString>(&row.values[static_cast<size_t>(column)]);
}

// Dates are REAL seconds; older writers stored whole seconds as INTEGER.
std::optional<double> secondsAt(const SQLiteRow &row, int column)
{
    const SQLiteValue &value = row.values[static_cast<size_t>(column)];
    if (const auto *real = std::get_if<double>(&value))
        return *real;
    if (const auto *integer = std::get_if<qint64>(&value))
        return static_cast<double>(*integer);
    return std::nullopt;
}

// The single error that every required-column reader and makeDocumentRecord throw, so any
// malformed row reports the same message.
SQLiteError corruptDocumentRow()
{
    return SQLiteError::message(QStringLiteral("Corrupt document row"));
}

// SQL NULL or a non-text value throws instead of yielding an empty string.
QString requiredText(const SQLiteRow &row, int column)
{
    const QString *text = textAt(row, column);
    if (!text)
        throw corruptDocumentRow();
    return *text;
}

// Accepts REAL or INTEGER through secondsAt, so a stored 1700000000 reads as 1700000000.0.
// Anything else throws.
double requiredSeconds(const SQLiteRow &row, int column)
{
    const std::optional<double> seconds = secondsAt(row, column);
    if (!seconds)
        throw corruptDocumentRow();
    return *seconds;
}

// Unlike the required readers, this one gives nullopt instead of throwing, both for a column past
// the end of the row and for a non-text value. makeDocumentRecord relies on this for error_message
// at column 14, which its size check of 14 columns does not cover.
std::optional<QString> optionalText(const SQLiteRow &row, int column)
{
    if (column >= static_cast<int>(row.values.size()))
        return std::nullopt;
    const QString *text = textAt(row, column);
    return text ? std::optional<QString>(*text) : std::nullopt;
}

// Whether a file system entry has exactly this name: a case-insensitive volume also finds
// a file under another spelling of its name, so only its folder's listing tells which
// spelling the file has now. Whatever cannot be told counts as present.
bool existsUnderExactName(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat status;
    // lstat does not follow a final symlink, so a dangling link still counts as an entry. Only
    // ENOENT and ENOTDIR mean absent; any other failure, such as a permission error, counts as
    // present.
    if (::lstat(native.constData(), &status) != 0)
        return errno != ENOENT && errno != ENOTDIR;
    const qsizetype slash = native.lastIndexOf('/');
    // With no slash, or with a trailing slash, there is no name to compare, so the entry counts as
    // present.
    if (slash < 0 || slash + 1 == native.size())
        return true;
    // A file directly under the root, such as "/a.txt", has its slash at 0, so the folder becomes
    // "/" and not an empty string.
    const QByteArray folder = slash == 0 ? QByteArray("/") : native.left(slash);
    const QByteArray name = native.mid(slash + 1);
    DIR *directory = ::opendir(folder.constData());
    if (!directory)
        return true;
    bool found = false;
    // The comparison is byte-exact. On a case-insensitive volume, lstat of "/d/Report.pdf"
    // succeeds while the listing holds "report.pdf", and only this loop sees the difference.
    while (const dirent *entry = ::readdir(directory)) {
        if (std::strcmp(entry->d_name, name.constData()) == 0) {
            found = true;
            break;
        }
    }
    ::closedir(directory);
    return found;
}

// Text is bound with its byte length, so a NUL inside it would be stored, and every reader
// that takes the text as a C string would stop there and lose the rest. A blank keeps the
// words on either side apart.
QString withoutNulCharacters(const QString &text)
{
    // Without a NUL the input is returned as it is, and no new string is built.
    if (!text.contains(QChar(u'\0')))
        return text;
    QString cleaned = text;
    cleaned.replace(QChar(u'\0'), QChar(u' '));
    return cleaned;
}

} // namespace

// Must be given operations in the order they are to take effect. Seen updates are grouped, and
// every other operation closes the current group first.
void SQLiteIndexStore::apply(const QList<IndexPersistenceOperation> &operations)
{
    // The timing scope starts before the mutex is taken, so time spent waiting for the lock counts
    // toward the write phase.
    const PipelinePhaseTimes::Scope timing(PipelinePhaseTimes::Phase::write);
    const QMutexLocker locker(&m_mutex);
    // An empty batch returns before any transaction is opened.
    if (operations.isEmpty())
        return;
    m_connection->withTransaction([&] {
        std::vector<ContentRows> contentRows;
        // When m_batchesWrittenAsDesigned is false, upserts collect their full-text rows here and
        // insert them later. When it is true, deferredRows is null and each upsert inserts its own
        // rows at once.
        std::vector<ContentRows> *deferredRows = m_batchesWrittenAsDesigned ? nullptr : &contentRows;
        // A rescan's batches are all seen updates, and a statement per file cost more than
        // the updates themselves: consecutive seen updates are written together.
        QList<DocumentSeenUpdate> seen;
        // Paths already in the pending group. markDocumentsSeenInTransaction compares its change
        // count with the group size, which holds only while each path appears once.
        QSet<QString> seenPaths;
        for (const IndexPersistenceOperation &operation : operations) {
            if (const auto *markSeen = std::get_if<IndexPersistenceOperation::MarkSeen>(&operation.operation)) {
                // One statement updates each row once, so a path seen again starts the next one.
                if (seenPaths.contains(markSeen->update.path)) {
                    markDocumentsSeenInTransaction(seen);
                    seen.clear();
                    seenPaths.clear();
                }
                seen.append(markSeen->update);
                seenPaths.insert(markSeen->update.path);
                continue;
            }
            // Any other operation flushes the pending seen group first, so seen updates keep their
            // order relative to upserts and deletes of the same paths.
            markDocumentsSeenInTransaction(seen);
            seen.clear();
            seenPaths.clear();
            if (const auto *upsert = std::get_if<IndexPersistenceOperation::Upsert>(&operation.operation)) {
                const IndexedDocumentMutation &mutation = upsert->mutation;
                upsertInTransaction(mutation.document, mutation.text, mutation.pendingDeepOCR, mutation.pageMap,
                                    deferredRows);
                if (mutation.verifiedContent && mutation.document.extractionStatus == ExtractionStatus::indexed) {
                    DocumentRecord stored = mutation.document;
                    // The id is read back from the row just written, because a new document
                    // arrives without one and saveVerifiedFileContent skips records that have no
                    // id. This must come after the upsert, which deletes the document's old hash
                    // row.
                    stored.id = documentID(stored.path);
                    // Only text that no deep-OCR pass will replace may be copied to identical files.
                    const bool textVerified = mutation.pendingDeepOCR.has_value() && !*mutation.pendingDeepOCR;
                    saveVerifiedFileContent(*mutation.verifiedContent, stored, textVerified);
                }
            } else {
                // The rows taken out may include some still waiting to be written.
                insertContentRows(contentRows);
                deleteDocumentsAtOrUnderInTransaction(
                    std::get<IndexPersistenceOperation::DeletePath>(operation.operation).path);
            }
        }
        // Before the transaction commits, the last group of seen updates and any content rows
        // still held back are written.
        markDocumentsSeenInTransaction(seen);
        insertContentRows(contentRows);
    });
}

// apply holds the mutex for its whole batch, so a change made here takes effect from the next
// batch on.
void SQLiteIndexStore::setBatchesWrittenAsDesigned(bool designed)
{
    const QMutexLocker locker(&m_mutex);
    m_batchesWrittenAsDesigned = designed;
}

// Gives nullopt when no row matches the path. A row that does not decode throws from
// makeDocumentRecord.
std::optional<DocumentRecord> SQLiteIndexStore::fetchDocument(const QString &path) const
{
    const QMutexLocker locker(&m_mutex);
    const std::vector<SQLiteRow> rows =
        m_connection->query(documentRecordColumns() + QStringLiteral("WHERE path = ?\nLIMIT 1;"), {path});
    if (rows.empty())
        return std::nullopt;
    return makeDocumentRecord(rows.front());
}

QHash<QString, DocumentRecord> SQLiteIndexStore::fetchDocuments(const QStringList &paths) const
{
    const QMutexLocker locker(&m_mutex);
    QHash<QString, DocumentRecord> documents;
    // Paths are looked up 200 at a time to limit the bound values in each statement. A path with
    // no row is simply missing from the result, and a path given twice yields one key.
    for (const QStringList &chunk : chunked(paths, 200)) {
        QStringList placeholders(chunk.size(), QStringLiteral("?"));
        const std::vector<SQLiteBindable> bindings(chunk.begin(), chunk.end());
        const std::vector<SQLiteRow> rows = m_connection->cachedQuery(
            documentRecordColumns() + QStringLiteral("WHERE path IN (") + placeholders.join(QStringLiteral(", "))
                + QStringLiteral(");"),
            bindings);
        for (const SQLiteRow &row : rows) {
            DocumentRecord document = makeDocumentRecord(row);
            // The path is copied before the record is moved into the hash, so the key is never
            // read from a moved-from record.
            const QString path = document.path;
            documents.insert(path, std::move(document));
        }
    }
    return documents;
}

// Returns the change count of the last statement run, the DELETE FROM documents. Rows removed from
// the full-text tables are not counted.
qint64 SQLiteIndexStore::deleteDocuments(const QString &atOrUnder)
{
    const QMutexLocker locker(&m_mutex);
    return m_connection->withTransaction([&] {
        deleteDocumentsAtOrUnderInTransaction(atOrUnder);
        return static_cast<qint64>(sqlite3_changes64(m_connection->handle()));
    });
}

// Removes a root's documents whose last_seen_at is below olderThan. Full-text rows go first,
// because their condition selects ids from documents and would match nothing once those rows were
// gone.
qint64 SQLiteIndexStore::deleteMissingDocuments(const QString &underRootPath, double olderThan)
{
    const QMutexLocker locker(&m_mutex);
    return m_connection->withTransaction([&] {
        deleteContentRows(
            QStringLiteral("rowid IN (SELECT id FROM documents WHERE root_path = ? AND last_seen_at < ?)"),
            {underRootPath, olderThan});
        m_connection->query(QStringLiteral("DELETE FROM documents WHERE root_path = ? AND last_seen_at < ?;"),
                            {underRootPath, olderThan});
        return static_cast<qint64>(sqlite3_changes64(m_connection->handle()));
    });
}

// Does the same, limited to paths inside withinPrefix. The prefix is given a trailing slash, so
// "/r/docs" matches "/r/docs/a.txt" but not "/r/docs2/b.txt".
qint64 SQLiteIndexStore::deleteMissingDocuments(const QString &underRootPath, const QString &withinPrefix,
                                                double olderThan)
{
    const QMutexLocker locker(&m_mutex);
    const QString pattern = SQLitePathPattern::startingWith(withinPrefix.endsWith(u'/') ? withinPrefix
                                                                                         : withinPrefix + u'/');
    return m_connection->withTransaction([&] {
        deleteContentRows(QStringLiteral("rowid IN (\n"
                                         "    SELECT id FROM documents\n"
                                         "    WHERE root_path = ?\n"
                                         "      AND path GLOB ?\n"
                                         "      AND last_seen_at < ?\n"
                                         ")"),
                          {underRootPath, pattern, olderThan});
        m_connection->query(QStringLiteral("DELETE FROM documents\n"
                                           "WHERE root_path = ?\n"
                                           "  AND path GLOB ?\n"
                                           "  AND last_seen_at < ?;"),
                            {underRootPath, pattern, olderThan});
        return static_cast<qint64>(sqlite3_changes64(m_connection->handle()));
    });
}

// Sets last_seen_at to seenAt for each document under the root whose type is not among the enabled
// extensions. deleteMissingDocuments then keeps those rows whenever seenAt is not below its
// cutoff. The extensions are sorted so the same set always produces the same SQL text and binding
// order.
void SQLiteIndexStore::preserveDisabledDocuments(const QString &under, const QSet<QString> &enabledExtensions,
                                                 double seenAt)
{
    const QMutexLocker locker(&m_mutex);
    QStringList extensions(enabledExtensions.begin(), enabledExtensions.end());
    std::sort(extensions.begin(), extensions.end());
    QString sql = QStringLiteral("UPDATE documents SET last_seen_at = ? WHERE root_path = ?");
    // With no enabled extension, the type filter is left out and every document under the root is
    // refreshed. Extensions are compared with LOWER(file_type), so they must be lower case to
    // match.
    if (!extensions.isEmpty()) {
        sql += QStringLiteral(" AND LOWER(file_type) NOT IN (")
               + QStringList(extensions.size(), QStringLiteral("?")).join(u',') + u')';
    }
    std::vector<SQLiteBindable> bindings{seenAt, under};
    bindings.insert(bindings.end(), extensions.begin(), extensions.end());
    m_connection->query(sql, bindings);
}

// Refreshes each given path and every path below it, all inside one transaction. An empty list
// opens and commits an empty transaction.
void SQLiteIndexStore::preserveDocuments(const QStringList &under, double seenAt)
{
    const QMutexLocker locker(&m_mutex);
    m_connection->withTransaction([&] {
        for (const QString &path : under) {
            m_connection->query(
                QStringLiteral("UPDATE documents SET last_seen_at = ? WHERE path = ? OR path GLOB ?;"),
                {seenAt, path, SQLitePathPattern::below(path)});
        }
    });
}

// Must run inside a transaction with m_mutex held. It writes or rewrites the documents row and
// drops the row's hash and page map, storing the page map again when one is given. It then
// replaces the row's full-text rows, sets the deep-OCR flag when one is given, and increments
// search_content_version.
void SQLiteIndexStore::upsertInTransaction(const DocumentRecord &document, const QString &text,
                                           std::optional<bool> pendingDeepOCR,
                                           const std::optional<DocumentPageMap> &pageMap,
                                           std::vector<ContentRows> *deferredRows)
{
    // The exact path is looked up first. Only a miss where both identifiers are known goes on to
    // the rename check.
    std::optional<qint64> id = documentID(document.path);
    if (!id && document.volumeIdentifier && document.fileIdentifier) {
        // The same file under a name that differs only in letter case was renamed in
        // place: it keeps its row. Any other move gets a row of its own, and the old row
        // goes when its path is found missing. While the old name still exists, the two
        // names are two entries sharing identifiers (hard links, or an inode reused after
        // a delete), and taking the row over would flip it between them on every scan.
        const std::vector<SQLiteRow> rows = m_connection->query(
            QStringLiteral("SELECT id, path FROM documents WHERE volume_identifier = ? AND file_identifier = ?"),
            {document.volumeIdentifier, document.fileIdentifier});
        for (const SQLiteRow &row : rows) {
            // A row with fewer than two columns, or whose path is not text, is skipped.
            const QString *path = row.values.size() >= 2 ? textAt(row, 1) : nullptr;
            // Only a stored path that equals the new one when case is ignored, but differs
            // exactly, is a candidate. For example, stored "/d/report.pdf" is a candidate for a
            // new "/d/Report.pdf".
            if (!path || *path == document.path || path->compare(document.path, Qt::CaseInsensitive) != 0)
                continue;
            if (existsUnderExactName(*path))
                continue;
            // The row is taken over only when its id column is an integer. Either way the loop
            // stops at the first candidate whose old name is gone, so at most one row is renamed.
            if (const auto *renamedID = std::get_if<qint64>(&row.values[0])) {
                m_connection->query(QStringLiteral("UPDATE documents SET path = ? WHERE id = ?"),
                                    {document.path, *renamedID});
                id = *renamedID;
            }
            break;
        }
    }

    const QString status = toString(document.extractionStatus);
    // A batch runs these statements once per document: kept prepared, they are compiled
    // once, with the programs of the triggers on their tables, instead of every time.
    if (id) {
        m_connection->cachedQuery(
            QStringLiteral("UPDATE documents\n"
                           "SET root_path = ?, file_name = ?, file_type = ?, volume_identifier = ?, file_identifier = ?,\n"
                           "    size = ?, modified_at = ?, fingerprint = ?, parser_version = ?, last_indexed_at = ?,\n"
                           "    last_seen_at = ?, extraction_status = ?, error_message = ?\n"
                           "WHERE id = ?;"),
            {document.rootPath, document.fileName, document.fileType, document.volumeIdentifier,
             document.fileIdentifier, document.size, document.modifiedAt, document.fingerprint,
             document.parserVersion, document.lastIndexedAt, document.lastSeenAt, status, document.errorMessage, *id});
        // Rows still held back are inserted before this id's full-text rows are read and deleted,
        // because one of them may belong to this same id, as when a file is upserted twice in one
        // batch.
        if (deferredRows)
            insertContentRows(*deferredRows);
        // The written words' index takes a row's tokens out by its texts, which are read
        // from the full-text table's content before that row goes.
        m_connection->cachedQuery(QStringLiteral("INSERT INTO document_written_fts(document_written_fts, rowid, c0, c1)\n"
                                                 "SELECT 'delete', id, c0, c1 FROM document_content_fts_content "
                                                 "WHERE id = ?;"),
                                  {*id});
        m_connection->cachedQuery(QStringLiteral("DELETE FROM document_content_fts WHERE rowid = ?;"), {*id});
        m_connection->cachedQuery(QStringLiteral("DELETE FROM document_name_fts WHERE rowid = ?;"), {*id});
    } else {
        m_connection->cachedQuery(
            QStringLiteral("INSERT INTO documents (\n"
                           "    root_path, path, file_name, file_type, volume_identifier, file_identifier,\n"
                           "    size, modified_at, fingerprint, parser_version, last_indexed_at, last_seen_at,\n"
                           "    extraction_status, error_message\n"
                           ")\n"
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);"),
            {document.rootPath, document.path, document.fileName, document.fileType, document.volumeIdentifier,
             document.fileIdentifier, document.size, document.modifiedAt, document.fingerprint,
             document.parserVersion, document.lastIndexedAt, document.lastSeenAt, status, document.errorMessage});
        // The new row's id, which every dependent table below is keyed by.
        id = sqlite3_last_insert_rowid(m_connection->handle());
    }

    // Every upsert drops the hash row and the page map. apply writes a new hash row afterwards
    // when it has verified content for an indexed document.
    m_connection->cachedQuery(QStringLiteral("DELETE FROM file_content_hashes WHERE document_id = ?;"), {*id});
    m_connection->cachedQuery(QStringLiteral("DELETE FROM document_page_maps WHERE document_id = ?;"), {*id});
    if (pageMap) {
        const std::string json = nlohmann::json(*pageMap).dump();
        m_connection->cachedQuery(QStringLiteral("INSERT INTO document_page_maps(document_id, map) VALUES (?, ?);"),
                                  {*id, QString::fromStdString(json)});
    }
    // NUL characters are replaced before the text reaches any full-text table.
    ContentRows rows {*id, withoutNulCharacters(text), document.fileName};
    // Held-back rows are written later, by apply, by the next upsert of an existing row, or by a
    // delete in the same batch.
    if (deferredRows) {
        deferredRows->push_back(std::move(rows));
    } else {
        std::vector<ContentRows> now {std::move(rows)};
        insertContentRows(now);
    }
    // nullopt leaves the stored flag as it is.
    if (pendingDeepOCR)
        storePendingDeepOCR(*pendingDeepOCR, *id);
    // Each upsert increments the version in the same transaction as its content change.
    m_connection->cachedQuery(QStringLiteral("UPDATE search_content_version SET version = version + 1;"));
}

// For each document, inserts its text and file name into the content and written-words tables and
// its file name into the name table, all under the document's id. The vector is then emptied, so
// held-back rows are never inserted twice.
void SQLiteIndexStore::insertContentRows(std::vector<ContentRows> &rows)
{
    for (const ContentRows &row : rows) {
        m_connection->cachedQuery(
            QStringLiteral("INSERT INTO document_content_fts(rowid, content, file_name) VALUES (?, ?, ?);"),
            {row.documentID, row.text, row.fileName});
        m_connection->cachedQuery(QStringLiteral("INSERT INTO document_written_fts(rowid, c0, c1) VALUES (?, ?, ?);"),
                                  {row.documentID, row.text, row.fileName});
        m_connection->cachedQuery(QStringLiteral("INSERT INTO document_name_fts(rowid, file_name) VALUES (?, ?);"),
                                  {row.documentID, row.fileName});
    }
    rows.clear();
}

void SQLiteIndexStore::markDocumentsSeenInTransaction(const QList<DocumentSeenUpdate> &updates)
{
    // Nearly every seen update only moves the last-seen time. A statement that sets only
    // that column leaves the indexes on the others untouched, at a tenth of the cost, so it
    // goes first; the full update follows only when some row differs in more.
    const QString sameFacts = QStringLiteral("documents.path = seen.column1 AND documents.size IS seen.column2 AND "
                                             "documents.modified_at IS seen.column3 AND "
                                             "documents.volume_identifier IS seen.column4 AND "
                                             "documents.file_identifier IS seen.column5");
    // Six values a row stay well below SQLite's limit of bound values per statement.
    for (const QList<DocumentSeenUpdate> &chunk : chunked(updates, 500)) {
        // Six placeholders per update, read back as column1 to column6 of the VALUES table: path,
        // size, modified time, volume id, file id and last-seen time. The facts are compared with
        // IS, so a NULL identifier matches a NULL one.
        QStringList rows(chunk.size(), QStringLiteral("(?, ?, ?, ?, ?, ?)"));
        std::vector<SQLiteBindable> bindings;
        bindings.reserve(size_t(chunk.size()) * 6);
        for (const DocumentSeenUpdate &update : chunk) {
            bindings.insert(bindings.end(), {update.path, update.size, update.modifiedAt, update.volumeIdentifier,
                                             update.fileIdentifier, update.lastSeenAt});
        }
        const QString values = QStringLiteral("FROM (VALUES ") + rows.join(QStringLiteral(", "))
            + QStringLiteral(") AS seen\nWHERE ");
        // Sets only last_seen_at on rows whose path and all four facts match.
        m_connection->cachedQuery(QStringLiteral("UPDATE documents\nSET last_seen_at = seen.column6\n") + values
                                      + sameFacts + u';',
                                  bindings);
        // When every update matched unchanged facts, the change count equals the chunk size and
        // the full update is skipped. For example, 500 updates with 3 changed files change 497
        // rows, so the second statement runs. A path with no row also makes the count fall short;
        // the second statement then finds nothing for it.
        if (sqlite3_changes64(m_connection->handle()) == chunk.size())
            continue;
        // Rows with a matching path but at least one differing fact get all four facts and the
        // time.
        m_connection->cachedQuery(QStringLiteral("UPDATE documents\n"
                                                 "SET size = seen.column2, modified_at = seen.column3, "
                                                 "volume_identifier = seen.column4, file_identifier = seen.column5, "
                                                 "last_seen_at = seen.column6\n")
                                      + values + QStringLiteral("documents.path = seen.column1 AND NOT (")
                                      + sameFacts + QStringLiteral(");"),
                                  bindings);
    }
}

void SQLiteIndexStore::deleteDocumentsAtOrUnderInTransaction(const QString &path)
{
    // The folder prefix rather than path + "/": below "/" lies every path, not "//...".
    const QString pattern = SQLitePathPattern::below(path);
    // Full-text rows go first, because their condition reads ids from documents.
    deleteContentRows(QStringLiteral("rowid IN (SELECT id FROM documents WHERE path = ? OR path GLOB ?)"),
                      {path, pattern});
    // deleteDocuments reads the change count of this statement, since it is the last one run.
    m_connection->query(QStringLiteral("DELETE FROM documents WHERE path = ? OR path GLOB ?;"),
                        {path, pattern});
}

// condition is spliced into three statements, one per table, and must be valid for each. The same
// bindings serve all three.
void SQLiteIndexStore::deleteContentRows(const QString &condition, const std::vector<SQLiteBindable> &bindings)
{
    // First the written words' tokens, by the texts about to go.
    m_connection->query(QStringLiteral("INSERT INTO document_written_fts(document_written_fts, rowid, c0, c1)\n"
                                       "SELECT 'delete', id, c0, c1 FROM document_content_fts_content WHERE ")
                            + condition + u';',
                        bindings);
    m_connection->query(QStringLiteral("DELETE FROM document_content_fts WHERE ") + condition + u';', bindings);
    m_connection->query(QStringLiteral("DELETE FROM document_name_fts WHERE ") + condition + u';', bindings);
}

// Takes no lock, so the caller must hold m_mutex. Gives nullopt when no row has this path.
std::optional<qint64> SQLiteIndexStore::documentID(const QString &forPath) const
{
    const std::vector<SQLiteRow> rows =
        m_connection->query(QStringLiteral("SELECT id FROM documents WHERE path = ? LIMIT 1;"), {forPath});
    if (rows.empty())
        return std::nullopt;
    return rows.front().int64(0);
}

// The column order here is the index order that makeDocumentRecord reads, so the two must change
// together.
QString SQLiteIndexStore::documentRecordColumns()
{
    return QStringLiteral("SELECT id, root_path, path, file_name, file_type, volume_identifier, file_identifier, size,\n"
                          "       modified_at, fingerprint, parser_version, last_indexed_at, last_seen_at,\n"
                          "       extraction_status, error_message\n"
                          "FROM documents\n");
}

// Throws when there are fewer than 14 columns, or when a required text or time column is missing
// or mistyped. id and size stay unset when they are not integers. The identifiers and the error
// message are optional text.
DocumentRecord SQLiteIndexStore::makeDocumentRecord(const SQLiteRow &row)
{
    if (row.values.size() < 14)
        throw corruptDocumentRow();
    DocumentRecord document;
    if (const auto *id = std::get_if<qint64>(&row.values[0]))
        document.id = *id;
    document.rootPath = requiredText(row, 1);
    document.path = requiredText(row, 2);
    document.fileName = requiredText(row, 3);
    document.fileType = requiredText(row, 4);
    document.volumeIdentifier = optionalText(row, 5);
    document.fileIdentifier = optionalText(row, 6);
    if (const auto *size = std::get_if<qint64>(&row.values[7]))
        document.size = *size;
    document.modifiedAt = requiredSeconds(row, 8);
    document.fingerprint = requiredText(row, 9);
    document.parserVersion = requiredText(row, 10);
    document.lastIndexedAt = requiredSeconds(row, 11);
    document.lastSeenAt = requiredSeconds(row, 12);
    // An extraction status string that fromString does not recognise also marks the row as
    // corrupt.
    const std::optional<ExtractionStatus> status = fromString<ExtractionStatus>(requiredText(row, 13));
    if (!status)
        throw corruptDocumentRow();
    document.extractionStatus = *status;
    document.errorMessage = optionalText(row, 14);
    return document;
}
