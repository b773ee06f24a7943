/*
 * Turns rows of the shared document select into results, checking each column's storage class so
 * that a misfit row is dropped rather than misread. The select text stops at the open id list.
 */
#include "Store/SearchResultRow.h"

#include "Model/SearchResult.h"
#include "Store/SQLiteValue.h"

namespace SearchResultRow {

QString commonDocumentSelect()
{
    return QStringLiteral("SELECT d.id, d.path, d.file_name, d.file_type, d.modified_at, d.size\n"
                          "FROM documents d\n"
                          "WHERE d.id IN (");
}

std::optional<SearchResult> makeSearchResult(const SQLiteRow &row)
{
    // Five columns are required; the sixth, size, is optional.
    if (row.values.size() < 5)
        return std::nullopt;
    const auto *id = std::get_if<qint64>(&row.values[0]);
    const auto *path = std::get_if<QString>(&row.values[1]);
    const auto *fileName = std::get_if<QString>(&row.values[2]);
    const auto *fileType = std::get_if<QString>(&row.values[3]);
    const SQLiteValue &modified = row.values[4];
    // Both REAL and INTEGER dates pass; a date held as text or null drops the row.
    const bool modifiedIsNumber = std::holds_alternative<double>(modified) || std::holds_alternative<qint64>(modified);
    if (!id || !path || !fileName || !fileType || !modifiedIsNumber)
        return std::nullopt;

    SearchResult result;
    result.id = *id;
    result.path = *path;
    result.fileName = *fileName;
    result.fileType = *fileType;
    result.modifiedAt = row.real(4);
    if (row.values.size() > 5) {
        // A size of any other storage class leaves result.size as SearchResult sets it.
        if (const auto *size = std::get_if<qint64>(&row.values[5]))
            result.size = *size;
    }
    return result;
}

QList<SearchResult> makeSearchResults(const std::vector<SQLiteRow> &rows)
{
    QList<SearchResult> results;
    results.reserve(qsizetype(rows.size()));
    for (const SQLiteRow &row : rows) {
        // Failing rows are skipped, so the list may be shorter than rows but keeps their order.
        if (std::optional<SearchResult> result = makeSearchResult(row))
            results.append(std::move(*result));
    }
    return results;
}

}
