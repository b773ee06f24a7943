/*
 * Keeps the queue of indexed documents waiting for a deeper OCR pass. It lists them newest first
 * in pages, counts them, backs off failed attempts in a retry table, and commits a result only if
 * the document is still the one that was read. ocrEligibility builds one WHERE fragment with its
 * bindings, so listing, counting and the next-retry lookup all agree on the same set. The retry
 * table is created lazily by ensureOCRRetryTable under m_mutex and must exist before any query
 * reads it. Each schedule row is tied to the document's indexed version, so re-indexing voids it.
 */
#include "Store/SQLiteIndexStore.h"

#include "Model/DocumentPageMap.h"
#include "Model/DocumentRecord.h"
#include "Model/VerifiedFileContent.h"
#include "Store/SQLiteConnection.h"

#include <sqlite3.h>

#include <algorithm>

// A SQL condition plus the values for its ? placeholders, in order. Callers append their own
// bindings after these, so the fragment must come before any other ? in the statement.
struct SQLiteIndexStore::OCREligibility {
    QString sql;
    std::vector<SQLiteBindable> bindings;
};

namespace {

// The back-off of a deferral without a given delay: an hour, doubling with every earlier
// deferral of the same indexed version, at most a day.
double defaultRetryDelay(qint64 previousAttempts)
{
    // Examples: 0 earlier attempts gives 3600 s, 3 gives 28800 s, and 5 gives 115200 s, which is
    // capped to 86400. The clamp keeps the shift small and treats negative counts as 0.
    const qint64 doublings = std::clamp<qint64>(previousAttempts, 0, 5);
    return std::min(3600.0 * static_cast<double>(qint64(1) << doublings), 86400.0);
}

qint64 integerOrZero(const std::vector<SQLiteRow> &rows)
{
    // An empty result, a row without columns, or a non-integer first value such as NULL all read
    // as 0.
    if (rows.empty() || rows.front().values.empty())
        return 0;
    const auto *value = std::get_if<qint64>(&rows.front().values.front());
    return value ? *value : 0;
}

}

// Keyset pagination: before is the last record of the previous page, and documents whose retry
// time for the current indexed version is still after now are skipped.
QList<DocumentRecord> SQLiteIndexStore::fetchPendingDeepOCRDocuments(
    qint64 limit, const std::optional<DocumentRecord> &before, const std::optional<QSet<QString>> &enabledExtensions,
    double now)
{
    const QMutexLocker locker(&m_mutex);
    ensureOCRRetryTable();
    const OCREligibility eligibility = ocrEligibility(enabledExtensions);
    // A record without an id gives no cursor, so the listing starts again from the newest
    // document.
    const bool hasCursor = before && before->id;
    QString sql = documentRecordColumns() + QStringLiteral("WHERE pending_deep_ocr = 1 AND ") + eligibility.sql
                  + QStringLiteral("\n  AND NOT EXISTS (SELECT 1 FROM ocr_retry_schedule r WHERE r.document_id = "
                                   "documents.id\n"
                                   "      AND r.indexed_at = documents.last_indexed_at AND r.retry_after > ?)\n");
    // The id tie-break matches the ORDER BY, so rows with equal modified_at are neither skipped
    // nor repeated across page boundaries.
    if (hasCursor)
        sql += QStringLiteral("AND (modified_at < ? OR (modified_at = ? AND id < ?))");
    // A negative limit becomes LIMIT 0 and yields an empty list.
    sql += QStringLiteral("\nORDER BY modified_at DESC, id DESC\nLIMIT ") + QString::number(std::max<qint64>(limit, 0))
           + u';';

    // The bindings follow the placeholder order: eligibility values first, then now for
    // retry_after, then the three cursor values.
    std::vector<SQLiteBindable> bindings = eligibility.bindings;
    bindings.emplace_back(now);
    if (hasCursor) {
        bindings.emplace_back(before->modifiedAt);
        bindings.emplace_back(before->modifiedAt);
        bindings.emplace_back(*before->id);
    }
    QList<DocumentRecord> documents;
    for (const SQLiteRow &row : m_connection->query(sql, bindings))
        documents.append(makeDocumentRecord(row));
    return documents;
}

// Marks indexed PDFs whose error message reports limited OCR. With includePreviousOCR it also
// marks those with an OCR page message not tagged accurate.
qint64 SQLiteIndexStore::backfillPendingDeepOCRFromDiagnostics(bool includePreviousOCR)
{
    const QMutexLocker locker(&m_mutex);
    QString sql = QStringLiteral("UPDATE documents\n"
                                 "SET pending_deep_ocr = 1\n"
                                 "WHERE pending_deep_ocr = 0\n"
                                 "  AND extraction_status = 'indexed'\n"
                                 "  AND LOWER(file_type) = 'pdf'\n"
                                 "  AND (error_message LIKE '%OCR limited to%' ");
    if (includePreviousOCR)
        sql += QStringLiteral("OR (error_message LIKE '%OCR page%' AND error_message NOT LIKE '%(accurate)%')");
    sql += QStringLiteral(");");
    m_connection->query(sql);
    // The change count is read on the same handle while the mutex is still held, so no other
    // statement on this store can run in between.
    return sqlite3_changes64(m_connection->handle());
}

qint64 SQLiteIndexStore::pendingDeepOCRCount(const std::optional<QSet<QString>> &enabledExtensions) const
{
    const QMutexLocker locker(&m_mutex);
    const OCREligibility eligibility = ocrEligibility(enabledExtensions);
    // Unlike the listing, the count ignores the retry schedule, so documents that are backing off
    // are still counted.
    return integerOrZero(m_connection->query(
        QStringLiteral("SELECT COUNT(*) FROM documents WHERE pending_deep_ocr = 1 AND ") + eligibility.sql + u';',
        eligibility.bindings));
}

void SQLiteIndexStore::deferDeepOCR(const DocumentRecord &document, double now, std::optional<double> delay)
{
    const QMutexLocker locker(&m_mutex);
    // A document that was never stored has no id and cannot be scheduled.
    if (!document.id)
        return;
    ensureOCRRetryTable();
    // An attempt count of an older indexed version does not match and reads as 0, so the
    // back-off starts again after every re-indexing.
    const qint64 previousAttempts = integerOrZero(m_connection->query(
        QStringLiteral("SELECT attempts FROM ocr_retry_schedule WHERE document_id = ? AND indexed_at = ?;"),
        {*document.id, document.lastIndexedAt}));
    // An explicit delay replaces the back-off, but the attempt count still grows by one.
    const double retryAfter = now + delay.value_or(defaultRetryDelay(previousAttempts));
    // The SELECT writes the row only while the document still has this indexed version: a
    // deferral read before a re-indexing must not hold back the new text's OCR.
    m_connection->query(
        QStringLiteral("INSERT INTO ocr_retry_schedule(document_id, indexed_at, retry_after, attempts)\n"
                       "SELECT id, last_indexed_at, ?, ? FROM documents WHERE id = ? AND last_indexed_at = ?\n"
                       "ON CONFLICT(document_id) DO UPDATE SET indexed_at = excluded.indexed_at,\n"
                       "    retry_after = excluded.retry_after, attempts = excluded.attempts;"),
        {retryAfter, previousAttempts + 1, *document.id, document.lastIndexedAt});
}

// Gives the earliest retry_after among eligible pending documents whose schedule row matches their
// current indexed version. That time may already be past.
std::optional<double> SQLiteIndexStore::nextDeepOCRRetry(const std::optional<QSet<QString>> &enabledExtensions)
{
    const QMutexLocker locker(&m_mutex);
    ensureOCRRetryTable();
    const OCREligibility eligibility = ocrEligibility(enabledExtensions);
    const std::vector<SQLiteRow> rows = m_connection->query(
        QStringLiteral("SELECT MIN(r.retry_after) FROM ocr_retry_schedule r JOIN documents ON documents.id = "
                       "r.document_id\n"
                       "WHERE pending_deep_ocr = 1 AND r.indexed_at = documents.last_indexed_at AND ")
            + eligibility.sql + u';',
        eligibility.bindings);
    if (rows.empty() || rows.front().values.empty())
        return std::nullopt;
    return rows.front().date(0);
}

bool SQLiteIndexStore::commitDeepOCR(const DocumentRecord &document, const QString &text, bool pending,
                                     const DocumentRecord &expected,
                                     const std::optional<VerifiedFileContent> &verifiedContent,
                                     const std::optional<DocumentPageMap> &pageMap)
{
    const QMutexLocker locker(&m_mutex);
    // The OCR ran outside the database for minutes; the write lock is taken before the row
    // is read, so the comparison and the write see the same row whatever other
    // connections do meanwhile.
    return m_connection->withTransaction([&] {
        // The lookup is by path, so a file replaced at the same path appears with a different id
        // and fails the check below.
        const std::optional<DocumentRecord> current = currentDocument(expected.path);
        if (!current)
            return false;
        const bool unchanged = expected.id && current->id == expected.id
                               && current->lastIndexedAt == expected.lastIndexedAt
                               && current->fingerprint == expected.fingerprint
                               && current->rootPath == expected.rootPath
                               && current->extractionStatus == ExtractionStatus::indexed;
        if (!unchanged)
            return false;
        // The pending flag is checked again, because another commit may have cleared it while the
        // OCR ran.
        if (m_connection->scalarInt(QStringLiteral("SELECT pending_deep_ocr FROM documents WHERE id = ")
                                    + QString::number(*current->id) + u';')
            != 1)
            return false;

        DocumentRecord stored = document;
        // Keeps the stored sighting time, so writing the OCR result does not roll back a newer
        // lastSeenAt.
        stored.lastSeenAt = current->lastSeenAt;
        upsertInTransaction(stored, text, pending, pageMap);
        if (verifiedContent) {
            stored.id = current->id;
            // Partial text must not be copied to identical files; only finished OCR is verified.
            saveVerifiedFileContent(*verifiedContent, stored, !pending);
        }
        // The schedule row is deleted only when this store already knows the table exists.
        if (m_ocrRetryTableReady)
            m_connection->query(QStringLiteral("DELETE FROM ocr_retry_schedule WHERE document_id = ?;"),
                                {*current->id});
        return true;
    });
}

SQLiteIndexStore::OCREligibility SQLiteIndexStore::ocrEligibility(
    const std::optional<QSet<QString>> &enabledExtensions)
{
    // The unary plus keeps the planner off the status index, which holds every indexed
    // document, and on the partial index of the pending ones: without it the count that the
    // index health reads once a second walks the whole table.
    if (!enabledExtensions)
        return {QStringLiteral("+extraction_status = 'indexed'"), {}};
    // An empty set yields the always-false condition 0, so nothing is eligible.
    if (enabledExtensions->isEmpty())
        return {QStringLiteral("0"), {}};
    QStringList extensions;
    extensions.reserve(enabledExtensions->size());
    // Lowercasing and sorting give the same statement text and bindings for equal sets, whatever
    // order the QSet iterates in. For example, {"PDF","png"} gives IN (?,?) bound to "pdf" and
    // "png".
    for (const QString &extension : *enabledExtensions)
        extensions.append(extension.toLower());
    extensions.sort();
    OCREligibility eligibility;
    eligibility.sql = QStringLiteral("+extraction_status = 'indexed' AND LOWER(file_type) IN (")
                      + QStringList(extensions.size(), QStringLiteral("?")).join(u',') + u')';
    eligibility.bindings.reserve(size_t(extensions.size()));
    for (const QString &extension : std::as_const(extensions))
        eligibility.bindings.emplace_back(extension);
    return eligibility;
}

void SQLiteIndexStore::ensureOCRRetryTable()
{
    // The flag makes repeat calls free. Callers hold m_mutex, so two threads on this store do not
    // both create the table.
    if (m_ocrRetryTableReady)
        return;
    m_connection->query(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS ocr_retry_schedule (\n"
        "    document_id INTEGER PRIMARY KEY REFERENCES documents(id) ON DELETE CASCADE,\n"
        "    indexed_at REAL NOT NULL, retry_after REAL NOT NULL, attempts INTEGER NOT NULL\n"
        ");"));
    m_ocrRetryTableReady = true;
}

std::optional<DocumentRecord> SQLiteIndexStore::currentDocument(const QString &path) const
{
    // Also called inside commitDeepOCR's transaction, so it reads the row under the write lock
    // taken there.
    const std::vector<SQLiteRow> rows =
        m_connection->query(documentRecordColumns() + QStringLiteral("WHERE path = ?\nLIMIT 1;"), {path});
    if (rows.empty())
        return std::nullopt;
    return makeDocumentRecord(rows.front());
}
