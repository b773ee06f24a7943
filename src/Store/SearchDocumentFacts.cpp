#include "Store/SearchDocumentFacts.h"

#include "Model/SearchResultFilters.h"
#include "Store/SQLiteConnection.h"
#include "Store/SQLiteStatement.h"

#include <QByteArrayView>
#include <QHash>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

namespace {

std::optional<QByteArray> textAt(sqlite3_stmt *row, int column)
{
    if (sqlite3_column_type(row, column) != SQLITE_TEXT)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(row, column)),
                      sqlite3_column_bytes(row, column));
}

// The texts as LIKE and LOWER compare them: lower-cased as the filters lower them, then
// with ASCII letters folded as SQLite folds them.
QList<QByteArray> folded(const QStringList &texts, bool lowerFirst)
{
    QList<QByteArray> bytes;
    for (const QString &text : texts)
        bytes.append(SearchDocumentFacts::foldedASCII((lowerFirst ? text.toLower() : text).toUtf8()));
    return bytes;
}

bool holds(const QByteArray &text, const QByteArray &part)
{
    return QByteArrayView(text).indexOf(part) >= 0;
}

}

void SearchDocumentFacts::refresh(const SQLiteConnection &connection, qint64 contentVersion)
{
    if (m_contentVersion == contentVersion)
        return;
    m_contentVersion.reset();
    m_facts.clear();
    m_upperCaseTypes.clear();
    m_irregularRows = 0;
    QHash<QByteArray, int> typeIndexes;
    // Dates are compared as doubles, which holds every integer up to 2^53 exactly.
    constexpr qint64 exactIntegers = qint64(1) << 53;
    connection.forEachRow(
        QStringLiteral("SELECT id, path, file_name, file_type, modified_at, extraction_status FROM documents "
                       "ORDER BY id;"),
        {}, [&](const SQLiteStatement &statement) {
            sqlite3_stmt *row = statement.handle();
            std::optional<QByteArray> path = textAt(row, 1);
            std::optional<QByteArray> fileName = textAt(row, 2);
            std::optional<QByteArray> fileType = textAt(row, 3);
            const std::optional<QByteArray> status = textAt(row, 5);
            const int dateType = sqlite3_column_type(row, 4);
            bool regularDate = dateType == SQLITE_FLOAT;
            if (dateType == SQLITE_INTEGER) {
                const qint64 wholeSeconds = sqlite3_column_int64(row, 4);
                regularDate = wholeSeconds <= exactIntegers && wholeSeconds >= -exactIntegers;
            }
            if (!path || !fileName || !fileType || !status || !regularDate) {
                ++m_irregularRows;
                return;
            }
            Fact fact;
            fact.id = sqlite3_column_int64(row, 0);
            fact.foldedPath = foldedASCII(*path);
            fact.foldedFileName = foldedASCII(*fileName);
            fact.foldedFileType = foldedASCII(*fileType);
            QByteArray upperType = *fileType;
            for (char &byte : upperType) {
                if (byte >= 'a' && byte <= 'z')
                    byte = char(byte - 'a' + 'A');
            }
            const auto known = typeIndexes.constFind(upperType);
            if (known != typeIndexes.cend()) {
                fact.typeIndex = *known;
            } else {
                fact.typeIndex = int(m_upperCaseTypes.size());
                typeIndexes.insert(upperType, fact.typeIndex);
                m_upperCaseTypes.append(upperType);
            }
            fact.path = std::move(*path);
            fact.fileName = std::move(*fileName);
            fact.fileType = std::move(*fileType);
            fact.modifiedAt = sqlite3_column_double(row, 4);
            fact.searchable = *status == "indexed";
            m_facts.push_back(std::move(fact));
        });
    m_contentVersion = contentVersion;
}

const SearchDocumentFacts::Fact *SearchDocumentFacts::find(qint64 id) const
{
    const auto fact
        = std::lower_bound(m_facts.cbegin(), m_facts.cend(), id, [](const Fact &f, qint64 wanted) { return f.id < wanted; });
    return fact != m_facts.cend() && fact->id == id ? &*fact : nullptr;
}

SearchDocumentFacts::Filter::Filter(const SearchResultFilters &filters)
    : m_fileNameTerms(folded(filters.fileNameTerms, false))
    , m_dateFrom(filters.dateFrom)
    , m_dateTo(filters.dateTo)
    , m_typeFilters(folded(filters.typeFilters, true))
    , m_excludedTypes(folded(filters.excludedFileTypes, true))
    , m_allowedTypes(folded(filters.allowedFileTypes, true))
    , m_pathTerms(folded(filters.pathTerms, true))
{
    if (filters.rootPathPrefix && !filters.rootPathPrefix->isEmpty()) {
        const QString &prefix = *filters.rootPathPrefix;
        m_pathAndFolder.emplace(prefix.toUtf8(), (prefix.endsWith(u'/') ? prefix : prefix + u'/').toUtf8());
    }
}

bool SearchDocumentFacts::Filter::passes(const Fact &fact) const
{
    for (const QByteArray &term : m_fileNameTerms) {
        if (!holds(fact.foldedFileName, term))
            return false;
    }
    // A bound that is not a number stays text, which every number sorts below.
    if (m_dateFrom && (std::isnan(*m_dateFrom) || !(fact.modifiedAt >= *m_dateFrom)))
        return false;
    if (m_dateTo && !std::isnan(*m_dateTo) && !(fact.modifiedAt < *m_dateTo))
        return false;
    if (!m_typeFilters.isEmpty() && !m_typeFilters.contains(fact.foldedFileType))
        return false;
    if (m_excludedTypes.contains(fact.foldedFileType))
        return false;
    if (!m_allowedTypes.isEmpty() && !m_allowedTypes.contains(fact.foldedFileType))
        return false;
    // At the root path itself or under it, byte for byte.
    if (m_pathAndFolder && fact.path != m_pathAndFolder->first && !fact.path.startsWith(m_pathAndFolder->second))
        return false;
    for (const QByteArray &term : m_pathTerms) {
        if (!holds(fact.foldedPath, term))
            return false;
    }
    return true;
}

QByteArray SearchDocumentFacts::foldedASCII(const QByteArray &text)
{
    QByteArray lowered = text;
    for (char &byte : lowered) {
        if (byte >= 'A' && byte <= 'Z')
            byte = char(byte - 'A' + 'a');
    }
    return lowered;
}
