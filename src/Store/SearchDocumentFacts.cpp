#include "Store/SearchDocumentFacts.h"

#include "Model/SearchResultFilters.h"
#include "Store/SQLiteConnection.h"
#include "Store/SQLiteStatement.h"

#include <sqlite3.h>

#include <cmath>

namespace {

char lowerASCIIByte(char byte)
{
    return byte >= 'A' && byte <= 'Z' ? char(byte - 'A' + 'a') : byte;
}

std::optional<QByteArray> textAt(sqlite3_stmt *row, int column)
{
    if (sqlite3_column_type(row, column) != SQLITE_TEXT)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(row, column)),
                      sqlite3_column_bytes(row, column));
}

QList<QByteArray> utf8(const QStringList &texts)
{
    QList<QByteArray> bytes;
    for (const QString &text : texts)
        bytes.append(text.toUtf8());
    return bytes;
}

QList<QByteArray> loweredUTF8(const QStringList &texts)
{
    QList<QByteArray> bytes;
    for (const QString &text : texts)
        bytes.append(text.toLower().toUtf8());
    return bytes;
}

}

void SearchDocumentFacts::refresh(const SQLiteConnection &connection, qint64 contentVersion)
{
    if (m_contentVersion == contentVersion)
        return;
    m_contentVersion.reset();
    m_facts.clear();
    m_irregular.clear();
    // Dates are compared as doubles, which holds every integer up to 2^53 exactly.
    constexpr qint64 exactIntegers = qint64(1) << 53;
    connection.forEachRow(
        QStringLiteral("SELECT id, path, file_name, file_type, modified_at, extraction_status FROM documents;"), {},
        [&](const SQLiteStatement &statement) {
            sqlite3_stmt *row = statement.handle();
            const qint64 id = sqlite3_column_int64(row, 0);
            Fact fact;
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
                m_irregular.insert(id);
                return;
            }
            fact.path = std::move(*path);
            fact.fileName = std::move(*fileName);
            fact.fileType = std::move(*fileType);
            fact.modifiedAt = sqlite3_column_double(row, 4);
            fact.searchable = *status == "indexed";
            m_facts.insert(id, std::move(fact));
        });
    m_contentVersion = contentVersion;
}

SearchDocumentFacts::Filter::Filter(const SearchResultFilters &filters)
    : m_fileNameTerms(utf8(filters.fileNameTerms))
    , m_dateFrom(filters.dateFrom)
    , m_dateTo(filters.dateTo)
    , m_typeFilters(loweredUTF8(filters.typeFilters))
    , m_excludedTypes(loweredUTF8(filters.excludedFileTypes))
    , m_allowedTypes(loweredUTF8(filters.allowedFileTypes))
    , m_pathTerms(loweredUTF8(filters.pathTerms))
{
    if (filters.rootPathPrefix && !filters.rootPathPrefix->isEmpty()) {
        const QString &prefix = *filters.rootPathPrefix;
        m_pathAndFolder.emplace(prefix.toUtf8(), (prefix.endsWith(u'/') ? prefix : prefix + u'/').toUtf8());
    }
}

bool SearchDocumentFacts::Filter::passes(const Fact &fact) const
{
    for (const QByteArray &term : m_fileNameTerms) {
        if (!containsFoldingASCII(fact.fileName, term))
            return false;
    }
    // A bound that is not a number stays text, which every number sorts below.
    if (m_dateFrom && (std::isnan(*m_dateFrom) || !(fact.modifiedAt >= *m_dateFrom)))
        return false;
    if (m_dateTo && !std::isnan(*m_dateTo) && !(fact.modifiedAt < *m_dateTo))
        return false;
    if (!m_typeFilters.isEmpty() || !m_excludedTypes.isEmpty() || !m_allowedTypes.isEmpty()) {
        const QByteArray loweredType = lowerASCII(fact.fileType);
        if (!m_typeFilters.isEmpty() && !m_typeFilters.contains(loweredType))
            return false;
        if (m_excludedTypes.contains(loweredType))
            return false;
        if (!m_allowedTypes.isEmpty() && !m_allowedTypes.contains(loweredType))
            return false;
    }
    // At the root path itself or under it, byte for byte.
    if (m_pathAndFolder && fact.path != m_pathAndFolder->first && !fact.path.startsWith(m_pathAndFolder->second))
        return false;
    for (const QByteArray &term : m_pathTerms) {
        if (!containsFoldingASCII(fact.path, term))
            return false;
    }
    return true;
}

bool SearchDocumentFacts::containsFoldingASCII(const QByteArray &text, const QByteArray &needle)
{
    const qsizetype last = text.size() - needle.size();
    for (qsizetype start = 0; start <= last; ++start) {
        qsizetype i = 0;
        while (i < needle.size() && lowerASCIIByte(text[start + i]) == lowerASCIIByte(needle[i]))
            ++i;
        if (i == needle.size())
            return true;
    }
    return false;
}

QByteArray SearchDocumentFacts::lowerASCII(const QByteArray &text)
{
    QByteArray lowered = text;
    for (char &byte : lowered)
        byte = lowerASCIIByte(byte);
    return lowered;
}
