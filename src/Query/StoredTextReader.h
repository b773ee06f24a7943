#pragma once

#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_blob;

// One stored column of a table in the main database, read through an incremental BLOB
// handle that is moved from row to row: a caller reads only the bytes it needs of a long
// value, and SQLite reads only the pages that hold them. The database is UTF-8, as the
// index always is, so a text's stored bytes are the bytes sqlite3_column_text gives.
//
// The handle keeps the connection's read transaction open while it is: whoever holds a
// reader ends it with the statement it serves (it lives in that statement's function
// data, which SQLite frees when the statement is reset).
class StoredTextReader {
public:
    StoredTextReader(sqlite3 *connection, std::string table, std::string column);
    ~StoredTextReader();
    StoredTextReader(const StoredTextReader &) = delete;
    StoredTextReader &operator=(const StoredTextReader &) = delete;

    bool names(std::string_view table, std::string_view column) const;

    // Moves to the row and gives its value's size in bytes; nothing when the row is not
    // there or its value is neither a text nor a BLOB (a NULL, a number), which the
    // caller then reads whole another way.
    std::optional<int> open(long long row);
    // Reads count bytes from offset of the row last opened. SQLITE_OK, or the error.
    int read(char *into, int count, int offset);

private:
    sqlite3 *m_connection;
    std::string m_table;
    std::string m_column;
    sqlite3_blob *m_blob = nullptr;
};
