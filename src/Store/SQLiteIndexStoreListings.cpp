/*
 * Reads document listings, stored text and page information from the SQLite index. Every method
 * here except fetchDocumentsInState locks m_mutex before issuing statements on m_connection, and
 * fetchDocumentsInState expects its caller to hold it. Listings and counts wrap the filtered id
 * query from DocumentFilterQuery, so a listing and its count apply the same filters.
 * indexedPagePreview joins one document's page map, content and OCR state. When a ranking
 * expression is given, it then refines the page from the byte offset of the first full-text match.
 */
#include "Store/SQLiteIndexStore.h"

#include "Model/Chunked.h"
#include "Model/DocumentPageMap.h"
#include "Model/DocumentRecord.h"
#include "Model/ExtractionStatus.h"
#include "Model/ImageFileExtensions.h"
#include "Model/JsonCoding.h"
#include "Model/ResultSortOrder.h"
#include "Model/SearchResult.h"
#include "Model/SearchResultFilters.h"
#include "Store/DocumentFilterQuery.h"
#include "Store/IndexedPagePreview.h"
#include "Store/ResultOrderClause.h"
#include "Store/SQLiteConnection.h"
#include "Store/SearchResultRow.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

DocumentPageMap decodePageMap(const QString &json)
{
    // The second argument labels the value being parsed for JsonCoding.
    return JsonCoding::parse(json.toStdString(), QStringLiteral("a page map")).get<DocumentPageMap>();
}

// Yields a column's value only when the row has that column and it holds exactly Type. A short
// row, NULL or a value of another type (a double where an integer is asked) gives nullptr.
template<typename Type>
const Type *valueAt(const SQLiteRow &row, size_t column)
{
    return column < row.values.size() ? std::get_if<Type>(&row.values[column]) : nullptr;
}

std::vector<SQLiteBindable> bindingsOf(const QStringList &texts)
{
    // One bindable per string, in the same order as the placeholders the filter query produced.
    return {texts.begin(), texts.end()};
}

// The UTF-16 length of the text before a UTF-8 byte offset. An offset inside a character
// counts that character as one replacement character, as decoding the cut bytes would.
qint64 utf16Offset(const QByteArray &utf8, qint64 byteOffset)
{
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte of the character the
    // offset falls in, so only whole characters are decoded. Example: in "aé" (bytes 61 C3 A9),
    // offset 2 points at A9, lead becomes 1, whole is 1 and the result is 2. The lead < size test
    // keeps an offset at the very end from indexing past the bytes.
    qint64 lead = byteOffset;
    while (lead > 0 && lead < utf8.size() && (static_cast<uchar>(utf8[lead]) & 0xC0) == 0x80)
        --lead;
    const qint64 whole = QString::fromUtf8(utf8.constData(), lead).size();
    return lead == byteOffset ? whole : whole + 1;
}

// The page of the first span, in stored order, that holds the offset.
std::optional<qint64> pageHolding(const DocumentPageMap &map, qint64 offset)
{
    // Spans are half-open, from location up to location + length. Where spans overlap the earlier
    // one wins, and an offset in no span gives no page.
    for (const DocumentPageMap::Span &span : map.spans) {
        if (span.location <= offset && offset < span.location + span.length)
            return span.page;
    }
    return std::nullopt;
}

} // namespace

QList<DocumentRecord> SQLiteIndexStore::fetchFailedDocuments(qint64 limit) const
{
    const QMutexLocker locker(&m_mutex);
    // fetchDocumentsInState relies on this lock already being held.
    return fetchDocumentsInState(QStringLiteral("failed"), limit);
}

QList<DocumentRecord> SQLiteIndexStore::fetchIgnoredDocuments(qint64 limit) const
{
    const QMutexLocker locker(&m_mutex);
    return fetchDocumentsInState(QStringLiteral("ignored"), limit);
}

// Caller must hold m_mutex. A negative limit becomes LIMIT 0, which yields no rows.
QList<DocumentRecord> SQLiteIndexStore::fetchDocumentsInState(const QString &status, qint64 limit) const
{
    // The shared column list ends in "FROM documents\n"; these statements continue that
    // line with their condition.
    const QString sql = documentRecordColumns().chopped(1) + QStringLiteral(" WHERE extraction_status = '") + status
                        + QStringLiteral("'\nORDER BY file_name\nLIMIT ") + QString::number(std::max<qint64>(limit, 0))
                        + u';';
    QList<DocumentRecord> documents;
    for (const SQLiteRow &row : m_connection->query(sql))
        documents.append(makeDocumentRecord(row));
    return documents;
}

void SQLiteIndexStore::setExtractionStatus(ExtractionStatus status, qint64 forDocumentID)
{
    const QMutexLocker locker(&m_mutex);
    // Stores the status in its text form; an id with no row changes nothing.
    m_connection->query(QStringLiteral("UPDATE documents SET extraction_status = ? WHERE id = ?;"),
                        {toString(status), forDocumentID});
}

std::optional<DocumentPageMap> SQLiteIndexStore::pageMap(qint64 forDocumentID) const
{
    const QMutexLocker locker(&m_mutex);
    const std::vector<SQLiteRow> rows =
        m_connection->query(QStringLiteral("SELECT map FROM document_page_maps WHERE document_id = ?;"), {forDocumentID});
    // Only the first row is used. No row, or a map that is NULL or not text, gives no page map.
    if (rows.empty())
        return std::nullopt;
    const QString *json = valueAt<QString>(rows.front(), 0);
    if (!json)
        return std::nullopt;
    return decodePageMap(*json);
}

std::optional<QString> SQLiteIndexStore::content(qint64 forDocumentID) const
{
    const QMutexLocker locker(&m_mutex);
    // The content table is keyed by rowid, which is matched here against the document id.
    const std::vector<SQLiteRow> rows = m_connection->query(
        QStringLiteral("SELECT content\nFROM document_content_fts\nWHERE rowid = ?\nLIMIT 1;"), {forDocumentID});
    if (rows.empty())
        return std::nullopt;
    const QString *text = valueAt<QString>(rows.front(), 0);
    return text ? std::optional<QString>(*text) : std::nullopt;
}

QHash<qint64, QString> SQLiteIndexStore::contents(const QList<qint64> &forDocumentIDs,
                                                  std::optional<qint64> maxCharacters) const
{
    const QMutexLocker locker(&m_mutex);
    QHash<qint64, QString> texts;
    if (forDocumentIDs.isEmpty())
        return texts;
    // A limit of zero or below means no cut, so the whole content is read.
    const bool cut = maxCharacters && *maxCharacters > 0;
    const QString expression = cut ? QStringLiteral("substr(content, 1, ?)") : QStringLiteral("content");
    // Ids go in batches of 200 placeholders, plus one for the cut, so each statement's parameter
    // count stays bounded however many ids are asked for.
    for (const QList<qint64> &chunk : chunked(forDocumentIDs, 200)) {
        std::vector<SQLiteBindable> bindings;
        bindings.reserve(size_t(chunk.size()) + 1);
        // The cut length binds first because its placeholder precedes the IN list in the statement
        // text.
        if (cut)
            bindings.emplace_back(*maxCharacters);
        bindings.insert(bindings.end(), chunk.begin(), chunk.end());
        const std::vector<SQLiteRow> rows = m_connection->query(
            QStringLiteral("SELECT rowid, ") + expression + QStringLiteral(" FROM document_content_fts WHERE rowid IN (")
                + QStringList(chunk.size(), QStringLiteral("?")).join(QStringLiteral(", ")) + QStringLiteral(");"),
            bindings);
        // Ids without a text content row are simply absent from the hash; a duplicate id yields
        // one entry.
        for (const SQLiteRow &row : rows) {
            const qint64 *id = valueAt<qint64>(row, 0);
            const QString *text = valueAt<QString>(row, 1);
            if (id && text)
                texts.insert(*id, *text);
        }
    }
    return texts;
}

bool SQLiteIndexStore::hasDocumentsNeedingParserUpgrade(const std::map<QString, QString> &expectedParserVersions) const
{
    const QMutexLocker locker(&m_mutex);
    // Extensions are lowercased and merged, so for "PDF" and "pdf" the entry later in the map's
    // key order wins.
    std::map<QString, QString> byExtension;
    for (const auto &[extension, version] : expectedParserVersions)
        byExtension.insert_or_assign(extension.toLower(), version);
    // With no expected versions nothing can be outdated, and an empty OR group would not be valid
    // SQL.
    if (byExtension.empty())
        return false;

    QStringList conditions;
    std::vector<SQLiteBindable> bindings;
    for (const auto &[extension, version] : byExtension) {
        // Each pair matches documents of that type whose stored parser version differs; ignored
        // documents never count.
        conditions.append(QStringLiteral("(LOWER(file_type) = ? AND parser_version != ?)"));
        bindings.emplace_back(extension);
        bindings.emplace_back(version);
    }
    const std::vector<SQLiteRow> rows = m_connection->query(
        QStringLiteral("SELECT COUNT(*) FROM documents WHERE extraction_status != 'ignored' AND (")
            + conditions.join(QStringLiteral(" OR ")) + QStringLiteral(");"),
        bindings);
    const qint64 *count = rows.empty() ? nullptr : valueAt<qint64>(rows.front(), 0);
    // A missing or non-integer count reads as no upgrade needed.
    return count && *count > 0;
}

QList<SearchResult> SQLiteIndexStore::recentDocuments(const SearchResultFilters &filters, qint64 limit, qint64 offset,
                                                      const ResultSortOrder &orderBy) const
{
    const QMutexLocker locker(&m_mutex);
    // The filtered query yields matching document ids. commonDocumentSelect is followed directly
    // by that query and then a closing parenthesis, so it must end with an open one.
    const SearchQueryPlan::SQLSetQuery filtered =
        DocumentFilterQuery::makeFilteredQuery(DocumentFilterQuery::defaultBaseSQL(), {}, filters);
    // d.modified_at DESC is passed as the fallback order. Negative limit and offset are clamped to
    // 0.
    const QString sql = SearchResultRow::commonDocumentSelect() + filtered.sql + QStringLiteral(")\nORDER BY ")
                        + ResultOrderClause::orderClause(orderBy, QStringLiteral("d.modified_at DESC"))
                        + QStringLiteral("\nLIMIT ") + QString::number(std::max<qint64>(limit, 0))
                        + QStringLiteral(" OFFSET ") + QString::number(std::max<qint64>(offset, 0)) + u';';
    return SearchResultRow::makeSearchResults(m_connection->query(sql, bindingsOf(filtered.bindings)));
}

qint64 SQLiteIndexStore::countRecentDocuments(const SearchResultFilters &filters) const
{
    const QMutexLocker locker(&m_mutex);
    const SearchQueryPlan::SQLSetQuery filtered =
        DocumentFilterQuery::makeFilteredQuery(DocumentFilterQuery::defaultBaseSQL(), {}, filters);
    // Uses the same filtered id query as recentDocuments, so the total equals the listing's size
    // before LIMIT and OFFSET.
    const std::vector<SQLiteRow> rows =
        m_connection->query(QStringLiteral("SELECT COUNT(*)\nFROM documents d\nWHERE d.id IN (") + filtered.sql
                                + QStringLiteral(");"),
                            bindingsOf(filtered.bindings));
    const qint64 *count = rows.empty() ? nullptr : valueAt<qint64>(rows.front(), 0);
    return count ? *count : 0;
}

IndexedPagePreview SQLiteIndexStore::indexedPagePreview(const SearchResult &result,
                                                        const std::optional<QString> &rankingExpression) const
{
    const QMutexLocker locker(&m_mutex);
    // Mail results, and files that are neither PDFs nor image types, get an empty preview.
    if (result.sourceType == SearchSourceType::email)
        return {};
    const QString fileType = result.fileType.toLower();
    if (fileType != u"pdf" && !imageFileExtensions().contains(fileType))
        return {};

    // The LEFT JOINs keep the document row even without a page map or content, so the pending OCR
    // flag and the error message still reach the preview.
    const std::vector<SQLiteRow> rows = m_connection->query(
        QStringLiteral("SELECT p.map, f.content, d.pending_deep_ocr, d.error_message FROM documents d\n"
                       "LEFT JOIN document_page_maps p ON p.document_id = d.id\n"
                       "LEFT JOIN document_content_fts f ON f.rowid = d.id WHERE d.id = ?;"),
        {result.id});
    if (rows.empty())
        return {};
    const SQLiteRow &stored = rows.front();
    const QString *storedText = valueAt<QString>(stored, 1);

    std::optional<DocumentPageMap> map;
    std::optional<qint64> page;
    if (const QString *json = valueAt<QString>(stored, 0)) {
        map = decodePageMap(*json);
        // First guess: the page where the snippet is found in the stored text, or in empty text
        // when no content row exists.
        page = map->page(result.snippet, storedText ? *storedText : QString());
    }

    // The match offset can only be turned into a page through a page map, so without one the
    // snippet-based page stands.
    if (rankingExpression && map) {
        const std::vector<SQLiteRow> matches = m_connection->query(
            QStringLiteral("SELECT veltora_match_byte(document_content_fts), content FROM document_content_fts\n"
                           "WHERE document_content_fts MATCH ? AND rowid = ?;"),
            {*rankingExpression, result.id});
        const qint64 *byte = matches.empty() ? nullptr : valueAt<qint64>(matches.front(), 0);
        const QString *matchedText = matches.empty() ? nullptr : valueAt<QString>(matches.front(), 1);
        // The two statements run outside a transaction: the offset counts only when both
        // read the same text.
        if (byte && matchedText && storedText && *matchedText == *storedText) {
            const QByteArray utf8 = matchedText->toUtf8();
            // Only offsets from 0 to the byte length are mapped. A mapped offset that lies in no
            // span clears the page rather than keeping the snippet guess.
            if (*byte >= 0 && *byte <= utf8.size())
                page = pageHolding(*map, utf16Offset(utf8, *byte));
        }
    }

    IndexedPagePreview preview;
    // The page map's own description wins; only without a map does pending_deep_ocr equal to 1
    // mark partial coverage.
    if (map)
        preview.coverage = map->coverageDescription();
    else if (const qint64 *pending = valueAt<qint64>(stored, 2); pending && *pending == 1)
        preview.coverage = QStringLiteral("Partly indexed: more pages awaiting OCR");
    if (page)
        preview.page = *page + 1;
    if (const QString *note = valueAt<QString>(stored, 3))
        preview.note = *note;
    return preview;
}
