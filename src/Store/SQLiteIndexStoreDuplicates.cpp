/*
 * Answers questions about documents with identical verified content by joining file_content_hashes
 * to documents. A hash row counts only while its indexed_at and parser_version equal the
 * document's current values, so a digest becomes stale as soon as the document is re-indexed.
 * duplicateVerificationCandidates finds indexed documents that lack a digest but share type, size
 * and fingerprint with another document. recordVerifiedFileContent stores a digest after
 * re-checking that the document has not changed. The other queries count copies, list their
 * locations, or find verified text that an identical file may reuse. Every public method takes the
 * store mutex; currentVerifiedFileContent and storedPageMap expect it already held.
 */
#include "Store/SQLiteIndexStore.h"

#include "Model/Chunked.h"
#include "Model/DocumentPageMap.h"
#include "Model/DocumentRecord.h"
#include "Model/DuplicateMatchInfo.h"
#include "Model/JsonCoding.h"
#include "Model/JsonDecodingError.h"
#include "Model/ReusableOCRText.h"
#include "Model/SearchResult.h"
#include "Model/VerifiedFileContent.h"
#include "Store/SQLiteConnection.h"
#include "Store/SameRevision.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

// The number of ids bound in each IN list in duplicateMatchInfo.
constexpr qsizetype idsPerStatement = 200;

template<typename Value>
const Value *valueAt(const SQLiteRow &row, int column)
{
    return std::get_if<Value>(&row.values[static_cast<size_t>(column)]);
}

// Dates are REAL seconds; older writers stored whole seconds as INTEGER.
std::optional<double> secondsAt(const SQLiteRow &row, int column)
{
    if (const auto *real = valueAt<double>(row, column))
        return *real;
    if (const auto *integer = valueAt<qint64>(row, column))
        return static_cast<double>(*integer);
    return std::nullopt;
}

// For example, placeholders(3) gives "?,?,?".
QString placeholders(qsizetype count)
{
    return QStringList(count, QStringLiteral("?")).join(u',');
}

}

// Pages through candidates by id: pass the last id returned as afterID to get the next page. An
// empty extension set returns nothing without a query, while nullopt means no type filter. limit
// is clamped to the range 1 to 200, so 0 gives 1 and 1000 gives 200. A candidate has no hash row
// yet, and another indexed document shares its type, size and fingerprint.
QList<DocumentRecord> SQLiteIndexStore::duplicateVerificationCandidates(
    qint64 afterID, qint64 limit, const std::optional<QSet<QString>> &enabledExtensions) const
{
    const QMutexLocker locker(&m_mutex);
    if (enabledExtensions && enabledExtensions->isEmpty())
        return {};
    std::vector<SQLiteBindable> bindings{afterID};
    QString typeClause;
    if (enabledExtensions) {
        QStringList extensions(enabledExtensions->begin(), enabledExtensions->end());
        extensions.sort();
        // Sorted so the same set always produces the same SQL. Extensions must be lower case to
        // match LOWER(d.file_type).
        typeClause = QStringLiteral("AND LOWER(d.file_type) IN (") + placeholders(extensions.size()) + u')';
        for (const QString &extension : std::as_const(extensions))
            bindings.emplace_back(extension);
    }
    const QString sql =
        QStringLiteral(
            "SELECT d.id, d.root_path, d.path, d.file_name, d.file_type, d.volume_identifier, d.file_identifier,\n"
            "       d.size, d.modified_at, d.fingerprint, d.parser_version, d.last_indexed_at, d.last_seen_at,\n"
            "       d.extraction_status, d.error_message\n"
            "FROM documents d\n"
            "WHERE d.id > ? AND d.extraction_status = 'indexed' AND d.fingerprint != ''\n  ")
        + typeClause
        + QStringLiteral("\n  AND NOT EXISTS (SELECT 1 FROM file_content_hashes c WHERE c.document_id = d.id)\n"
                         "  AND EXISTS (SELECT 1 FROM documents other\n"
                         "      WHERE other.file_type = d.file_type AND other.size = d.size\n"
                         "        AND other.fingerprint = d.fingerprint AND other.extraction_status = 'indexed' "
                         "AND other.id != d.id)\n"
                         "ORDER BY d.id LIMIT ")
        + QString::number(std::clamp<qint64>(limit, 1, 200)) + u';';
    QList<DocumentRecord> documents;
    for (const SQLiteRow &row : m_connection->query(sql, bindings))
        documents.append(makeDocumentRecord(row));
    return documents;
}

std::optional<VerifiedFileContent> SQLiteIndexStore::verifiedFileContent(const DocumentRecord &document) const
{
    const QMutexLocker locker(&m_mutex);
    return currentVerifiedFileContent(document);
}

// Returns false in any of these cases: the document is gone, a compared field changed since
// expected was read, the document is no longer indexed, or the content was hashed from a different
// revision. Returns true when the digest is now stored, or was stored already.
bool SQLiteIndexStore::recordVerifiedFileContent(const VerifiedFileContent &content, const DocumentRecord &expected)
{
    const QMutexLocker locker(&m_mutex);
    // Hashing read the file outside the database; the write lock is taken before the row
    // is read, so the comparison, the old digest and the write see one state.
    return m_connection->withTransaction([&] {
        const std::optional<DocumentRecord> current = currentDocument(expected.path);
        if (!current)
            return false;
        // The path needs no comparison, since current was fetched by it.
        const bool unchanged = current->id == expected.id && current->lastIndexedAt == expected.lastIndexedAt
                               && current->parserVersion == expected.parserVersion
                               && current->fingerprint == expected.fingerprint
                               && current->rootPath == expected.rootPath
                               && current->extractionStatus == ExtractionStatus::indexed;
        if (!unchanged || !isSameRevision(content, *current))
            return false;
        // Rewriting an identical digest would reset a text_verified that the deep-OCR commit
        // earned; the stored row already says everything the new one would.
        if (currentVerifiedFileContent(*current) == content)
            return true;
        // A newly recorded digest is stored with text_verified off. In the shown code only apply's
        // upsert path passes true.
        saveVerifiedFileContent(content, *current, false);
        return true;
    });
}

// True when some indexed document with the same type, size, fingerprint and parser version has a
// current, text-verified hash row and no deep OCR pending. Digests are not compared here, so the
// answer means only that reusable text may exist.
bool SQLiteIndexStore::hasReusableOCRCandidate(qint64 size, const QString &fingerprint, const QString &fileType,
                                               const QString &parserVersion) const
{
    const QMutexLocker locker(&m_mutex);
    return !m_connection
                ->query(QStringLiteral(
                            "SELECT 1 FROM documents d JOIN file_content_hashes c ON c.document_id = d.id\n"
                            "WHERE d.file_type = ? AND d.size = ? AND d.fingerprint = ? AND d.extraction_status = "
                            "'indexed'\n"
                            "  AND c.text_verified = 1 AND c.indexed_at = d.last_indexed_at\n"
                            "  AND c.parser_version = d.parser_version AND d.parser_version = ? AND "
                            "d.pending_deep_ocr = 0 LIMIT 1;"),
                        {fileType, size, fingerprint, parserVersion})
                .empty();
}

// Takes the lowest-id document other than excludingID that meets all of these: its current hash
// row has this digest and type with verified text, it has the same parser version, no deep OCR is
// pending, and its error message does not mention truncation. The text comes from the content
// full-text table. The diagnostics are the source's error message, and the page map is the
// source's.
std::optional<ReusableOCRText> SQLiteIndexStore::reusableOCRText(const DuplicateGroupKey &key,
                                                                 const QString &parserVersion,
                                                                 qint64 excludingID) const
{
    const QMutexLocker locker(&m_mutex);
    const std::vector<SQLiteRow> rows = m_connection->query(
        QStringLiteral("SELECT f.content, d.parser_version, d.error_message, d.id\n"
                       "FROM file_content_hashes c JOIN documents d ON d.id = c.document_id\n"
                       "JOIN document_content_fts f ON f.rowid = d.id\n"
                       "WHERE c.content_hash = ? AND c.file_type = ? AND c.text_verified = 1\n"
                       "  AND d.id != ? AND c.indexed_at = d.last_indexed_at\n"
                       "  AND c.parser_version = d.parser_version AND d.parser_version = ?\n"
                       "  AND d.extraction_status = 'indexed' AND d.pending_deep_ocr = 0\n"
                       "  AND (d.error_message IS NULL OR d.error_message NOT LIKE '%truncated%')\n"
                       "ORDER BY d.id LIMIT 1;"),
        {key.digest, key.fileType, excludingID, parserVersion});
    // Fewer than four columns, or content or parser version that is not text, gives nullopt.
    if (rows.empty() || rows.front().values.size() < 4)
        return std::nullopt;
    const SQLiteRow &row = rows.front();
    const auto *text = valueAt<QString>(row, 0);
    const auto *sourceParserVersion = valueAt<QString>(row, 1);
    if (!text || !sourceParserVersion)
        return std::nullopt;
    ReusableOCRText reusable{.text = *text, .parserVersion = *sourceParserVersion, .diagnostics = {}, .pageMap = {}};
    if (const auto *diagnostics = valueAt<QString>(row, 2))
        reusable.diagnostics = *diagnostics;
    if (const auto *sourceID = valueAt<qint64>(row, 3))
        reusable.pageMap = storedPageMap(*sourceID);
    return reusable;
}

// Maps each file result id to its group key and copy count, but only for results that still
// describe their document and have at least one other current copy.
QHash<qint64, DuplicateMatchInfo> SQLiteIndexStore::duplicateMatchInfo(const QList<SearchResult> &results) const
{
    const QMutexLocker locker(&m_mutex);
    QHash<qint64, const SearchResult *> resultsByID;
    for (const SearchResult &result : results) {
        // Only file results are looked up, and for a repeated id the first result is kept.
        if (result.sourceType == SearchSourceType::file && !resultsByID.contains(result.id))
            resultsByID.insert(result.id, &result);
    }
    if (resultsByID.isEmpty())
        return {};

    // A row counts only while the result still describes its document: a file changed
    // since the search must not be shown as a copy of its old content.
    QHash<qint64, DuplicateGroupKey> keysByID;
    for (const QList<qint64> &ids : chunked(resultsByID.keys(), idsPerStatement)) {
        std::vector<SQLiteBindable> bindings(ids.begin(), ids.end());
        const std::vector<SQLiteRow> rows = m_connection->query(
            QStringLiteral("SELECT d.id, d.path, d.size, d.modified_at, c.content_hash, c.file_type\n"
                           "FROM file_content_hashes c JOIN documents d ON d.id = c.document_id\n"
                           "WHERE d.id IN (")
                + placeholders(ids.size())
                + QStringLiteral(")\n  AND d.extraction_status = 'indexed' AND c.indexed_at = d.last_indexed_at\n"
                                 "  AND c.parser_version = d.parser_version;"),
            bindings);
        for (const SQLiteRow &row : rows) {
            if (row.values.size() < 6)
                continue;
            const auto *id = valueAt<qint64>(row, 0);
            const SearchResult *result = id ? resultsByID.value(*id) : nullptr;
            const auto *path = valueAt<QString>(row, 1);
            const auto *size = valueAt<qint64>(row, 2);
            const std::optional<double> modifiedAt = secondsAt(row, 3);
            const auto *digest = valueAt<QString>(row, 4);
            const auto *fileType = valueAt<QString>(row, 5);
            // Path, size and modified time must all equal the result's. For example, a file
            // resized after the search is left out.
            if (!result || !path || *path != result->path || !size || *size != result->size || !modifiedAt
                || *modifiedAt != result->modifiedAt || !digest || !fileType)
                continue;
            keysByID.insert(*id, DuplicateGroupKey{*digest, *fileType});
        }
    }

    // Each distinct key is counted once, even when several results share it.
    const QList<DuplicateGroupKey> distinctKeys = QSet<DuplicateGroupKey>(keysByID.cbegin(), keysByID.cend()).values();
    QHash<DuplicateGroupKey, qint64> copyCounts;
    for (const DuplicateGroupKey &key : distinctKeys) {
        const std::vector<SQLiteRow> rows = m_connection->query(
            QStringLiteral("SELECT COUNT(*) FROM file_content_hashes c JOIN documents d ON d.id = c.document_id\n"
                           "WHERE c.content_hash = ? AND c.file_type = ? AND d.extraction_status = 'indexed'\n"
                           "  AND c.indexed_at = d.last_indexed_at AND c.parser_version = d.parser_version;"),
            {key.digest, key.fileType});
        // A count that is missing or not an integer is taken as zero.
        const qint64 *count = rows.empty() || rows.front().values.empty() ? nullptr : valueAt<qint64>(rows.front(), 0);
        copyCounts.insert(key, count ? *count : 0);
    }

    QHash<qint64, DuplicateMatchInfo> matches;
    for (auto entry = keysByID.cbegin(); entry != keysByID.cend(); ++entry) {
        const qint64 copyCount = copyCounts.value(entry.value());
        // A count of 1 is the document alone, so at least two copies, the result's own included,
        // are needed for a match.
        if (copyCount >= 2)
            matches.insert(entry.key(), DuplicateMatchInfo{entry.value(), copyCount});
    }
    return matches;
}

// limit is clamped to the range 1 to 500 and a negative offset to 0, and both are written into the
// SQL as numbers. Ordering by id keeps successive offsets on one order. Rows with any missing or
// mistyped column are skipped, so a page can hold fewer than limit results.
QList<SearchResult> SQLiteIndexStore::duplicateLocations(const DuplicateGroupKey &key, qint64 offset,
                                                         qint64 limit) const
{
    const QMutexLocker locker(&m_mutex);
    const std::vector<SQLiteRow> rows = m_connection->query(
        QStringLiteral("SELECT d.id, d.path, d.file_name, d.file_type, d.size, d.modified_at\n"
                       "FROM file_content_hashes c JOIN documents d ON d.id = c.document_id\n"
                       "WHERE c.content_hash = ? AND c.file_type = ? AND d.extraction_status = 'indexed'\n"
                       "  AND c.indexed_at = d.last_indexed_at AND c.parser_version = d.parser_version\n"
                       "ORDER BY d.id LIMIT ")
            + QString::number(std::clamp<qint64>(limit, 1, 500)) + QStringLiteral(" OFFSET ")
            + QString::number(std::max<qint64>(offset, 0)) + u';',
        {key.digest, key.fileType});
    QList<SearchResult> locations;
    for (const SQLiteRow &row : rows) {
        if (row.values.size() < 6)
            continue;
        const auto *id = valueAt<qint64>(row, 0);
        const auto *path = valueAt<QString>(row, 1);
        const auto *fileName = valueAt<QString>(row, 2);
        const auto *fileType = valueAt<QString>(row, 3);
        const auto *size = valueAt<qint64>(row, 4);
        const std::optional<double> modifiedAt = secondsAt(row, 5);
        if (!id || !path || !fileName || !fileType || !size || !modifiedAt)
            continue;
        SearchResult location;
        location.id = *id;
        location.path = *path;
        location.fileName = *fileName;
        location.fileType = *fileType;
        location.size = *size;
        location.modifiedAt = *modifiedAt;
        locations.append(location);
    }
    return locations;
}

// Expects m_mutex held. Returns the stored content only while its hash row matches the document's
// last index time and parser version. A document without an id gives nullopt.
std::optional<VerifiedFileContent> SQLiteIndexStore::currentVerifiedFileContent(const DocumentRecord &document) const
{
    if (!document.id)
        return std::nullopt;
    const std::vector<SQLiteRow> rows =
        m_connection->query(QStringLiteral("SELECT revision FROM file_content_hashes\n"
                                           "WHERE document_id = ? AND indexed_at = ? AND parser_version = ?;"),
                            {*document.id, document.lastIndexedAt, document.parserVersion});
    if (rows.empty() || rows.front().values.empty())
        return std::nullopt;
    const auto *json = valueAt<QString>(rows.front(), 0);
    if (!json)
        return std::nullopt;
    // A digest that does not read is as good as none: the next verification overwrites it.
    try {
        return JsonCoding::parse(json->toStdString(), QStringLiteral("verified file content"))
            .get<VerifiedFileContent>();
    } catch (const JsonDecodingError &) {
        return std::nullopt;
    }
}

// Expects m_mutex held. No row, or a map that is not text, gives nullopt. Unlike
// currentVerifiedFileContent, this does not catch a parse exception.
std::optional<DocumentPageMap> SQLiteIndexStore::storedPageMap(qint64 documentID) const
{
    const std::vector<SQLiteRow> rows = m_connection->query(
        QStringLiteral("SELECT map FROM document_page_maps WHERE document_id = ?;"), {documentID});
    if (rows.empty() || rows.front().values.empty())
        return std::nullopt;
    const auto *json = valueAt<QString>(rows.front(), 0);
    if (!json)
        return std::nullopt;
    return JsonCoding::parse(json->toStdString(), QStringLiteral("a page map")).get<DocumentPageMap>();
}
