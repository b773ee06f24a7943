/*
 * Holds one SQLite incremental BLOB handle for a fixed table and column, moved between rows by
 * open and read through by read; the destructor closes whatever handle is left.
 */
#include "Query/StoredTextReader.h"

#include <sqlite3.h>

#include <utility>

StoredTextReader::StoredTextReader(sqlite3 *connection, std::string table, std::string column)
    : m_connection(connection)
    , m_table(std::move(table))
    , m_column(std::move(column))
{
}

StoredTextReader::~StoredTextReader()
{
    sqlite3_blob_close(m_blob);
}

bool StoredTextReader::names(std::string_view table, std::string_view column) const
{
    return table == m_table && column == m_column;
}

std::optional<int> StoredTextReader::open(long long row)
{
    // Reopening an open handle costs a seek; opening one prepares a statement.
    if (m_blob && sqlite3_blob_reopen(m_blob, row) == SQLITE_OK)
        return sqlite3_blob_bytes(m_blob);
    // A failed reopen leaves the handle unusable, so it is closed and a fresh read-only open
    // (flags 0) is tried.
    sqlite3_blob_close(m_blob);
    m_blob = nullptr;
    if (sqlite3_blob_open(m_connection, "main", m_table.c_str(), m_column.c_str(), row, 0, &m_blob) == SQLITE_OK)
        return sqlite3_blob_bytes(m_blob);
    sqlite3_blob_close(m_blob);
    m_blob = nullptr;
    return std::nullopt;
}

int StoredTextReader::read(char *into, int count, int offset)
{
    // Without an open handle there is nothing to read from, and the call gives SQLITE_MISUSE.
    return m_blob ? sqlite3_blob_read(m_blob, into, count, offset) : SQLITE_MISUSE;
}
