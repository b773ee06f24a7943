#include "Query/SearchFoldFunction.h"

#include "Model/SQLiteError.h"
#include "Query/FoldedTextSearch.h"
#include "Query/FullTextCallGuard.h"
#include "Query/StoredTextReader.h"

#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

void deleteSearch(void *search)
{
    delete static_cast<FoldedTextSearch *>(search);
}

std::string_view textOf(sqlite3_value *value)
{
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(value));
    if (!bytes)
        throw std::bad_alloc();
    return std::string_view(bytes, std::size_t(sqlite3_value_bytes(value)));
}

// The search for the phrase argument. SQLite keeps it with the statement while the phrase
// stays the same value (a bound parameter), so the phrase is folded once and the pieces
// the search remembers serve every row.
FoldedTextSearch &searchFor(sqlite3_context *context, sqlite3_value *phraseValue, int argument,
                            std::optional<FoldedTextSearch> &local)
{
    if (auto *search = static_cast<FoldedTextSearch *>(sqlite3_get_auxdata(context, argument)))
        return *search;
    const std::string_view phrase = textOf(phraseValue);
    const QString text = QString::fromUtf8(phrase.data(), qsizetype(phrase.size()));
    // On failure SQLite deletes the object at once, so it is asked for again.
    sqlite3_set_auxdata(context, argument, new FoldedTextSearch(text), &deleteSearch);
    if (auto *search = static_cast<FoldedTextSearch *>(sqlite3_get_auxdata(context, argument)))
        return *search;
    return local.emplace(text);
}

void writeContainsFolded(sqlite3_context *context, sqlite3_value **arguments)
{
    const std::string_view text = textOf(arguments[0]);
    std::optional<FoldedTextSearch> local;
    sqlite3_result_int(context, searchFor(context, arguments[1], 1, local).isFoundIn(text) ? 1 : 0);
}

void containsFolded(sqlite3_context *context, int argumentCount, sqlite3_value **arguments)
{
    if (argumentCount != 2 || sqlite3_value_type(arguments[0]) == SQLITE_NULL
        || sqlite3_value_type(arguments[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    FullTextCallGuard::function(context, [&] { writeContainsFolded(context, arguments); });
}

// Bytes read from a stored text at a time: a long text is searched as it is read, and
// a phrase near its start is found after reading only that start.
constexpr int storedReadSize = 4 * 1024;

// One call site's way to a stored column: the text is read as far as the phrase's first
// place in it. A value that is not a text (NULL, a number), or a row that is not there,
// is read whole by a statement instead, as the column itself would give it.
class StoredColumn {
public:
    StoredColumn(sqlite3 *connection, std::string table, std::string column)
        : m_connection(connection)
        , m_reader(connection, table, column)
        , m_table(std::move(table))
        , m_column(std::move(column))
    {
    }
    ~StoredColumn() { sqlite3_finalize(m_statement); }
    StoredColumn(const StoredColumn &) = delete;
    StoredColumn &operator=(const StoredColumn &) = delete;

    bool names(std::string_view table, std::string_view column) const { return m_reader.names(table, column); }

    // 1 or 0 as the row's value holds the phrase, or nothing for a NULL value or row.
    std::optional<bool> holds(sqlite3_int64 row, FoldedTextSearch &search)
    {
        if (const std::optional<int> size = m_reader.open(row)) {
            search.begin();
            for (int offset = 0; offset < *size; offset += storedReadSize) {
                const int count = std::min(storedReadSize, *size - offset);
                const int code = m_reader.read(m_buffer, count, offset);
                if (code != SQLITE_OK)
                    throw SQLiteError::sqlite(code, QStringLiteral("Unable to read a stored text"));
                if (search.feed(std::string_view(m_buffer, std::size_t(count))))
                    return true;
            }
            return search.finish();
        }
        return readWhole(row, search);
    }

private:
    std::optional<bool> readWhole(sqlite3_int64 row, FoldedTextSearch &search)
    {
        if (!m_statement) {
            char *sql = sqlite3_mprintf("SELECT \"%w\" FROM main.\"%w\" WHERE rowid = ?1", m_column.c_str(),
                                        m_table.c_str());
            if (!sql)
                throw std::bad_alloc();
            const int code = sqlite3_prepare_v2(m_connection, sql, -1, &m_statement, nullptr);
            sqlite3_free(sql);
            if (code != SQLITE_OK)
                throw SQLiteError::sqlite(code, QStringLiteral("Unable to read a stored text"));
        }
        // Reset on the way out, so that the statement holds no row between calls.
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> stepping(m_statement, &sqlite3_reset);
        sqlite3_bind_int64(m_statement, 1, row);
        const int code = sqlite3_step(m_statement);
        if (code == SQLITE_DONE || (code == SQLITE_ROW && sqlite3_column_type(m_statement, 0) == SQLITE_NULL))
            return std::nullopt;
        if (code != SQLITE_ROW)
            throw SQLiteError::sqlite(code, QStringLiteral("Unable to read a stored text"));
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, 0));
        if (!text)
            throw std::bad_alloc();
        return search.isFoundIn(std::string_view(text, std::size_t(sqlite3_column_bytes(m_statement, 0))));
    }

    sqlite3 *m_connection;
    StoredTextReader m_reader;
    std::string m_table;
    std::string m_column;
    sqlite3_stmt *m_statement = nullptr;
    char m_buffer[storedReadSize];
};

void deleteStoredColumn(void *column)
{
    delete static_cast<StoredColumn *>(column);
}

void writeStoredContainsFolded(sqlite3_context *context, sqlite3_value **arguments)
{
    const std::string_view table = textOf(arguments[0]);
    const std::string_view column = textOf(arguments[1]);
    // The handle stays with the statement while the table argument stays the same value
    // (a literal of the call site), and serves every row.
    auto *stored = static_cast<StoredColumn *>(sqlite3_get_auxdata(context, 0));
    std::unique_ptr<StoredColumn> local;
    if (!stored || !stored->names(table, column)) {
        auto made = std::make_unique<StoredColumn>(sqlite3_context_db_handle(context), std::string(table),
                                                   std::string(column));
        sqlite3_set_auxdata(context, 0, made.release(), &deleteStoredColumn);
        stored = static_cast<StoredColumn *>(sqlite3_get_auxdata(context, 0));
        if (!stored || !stored->names(table, column)) {
            local = std::make_unique<StoredColumn>(sqlite3_context_db_handle(context), std::string(table),
                                                   std::string(column));
            stored = local.get();
        }
    }
    std::optional<FoldedTextSearch> localSearch;
    FoldedTextSearch &search = searchFor(context, arguments[3], 3, localSearch);
    const std::optional<bool> found = stored->holds(sqlite3_value_int64(arguments[2]), search);
    if (found)
        sqlite3_result_int(context, *found ? 1 : 0);
    else
        sqlite3_result_null(context);
}

void storedContainsFolded(sqlite3_context *context, int argumentCount, sqlite3_value **arguments)
{
    if (argumentCount != 4) {
        sqlite3_result_null(context);
        return;
    }
    for (int argument = 0; argument < argumentCount; ++argument) {
        if (sqlite3_value_type(arguments[argument]) == SQLITE_NULL) {
            sqlite3_result_null(context);
            return;
        }
    }
    FullTextCallGuard::function(context, [&] { writeStoredContainsFolded(context, arguments); });
}

}

void SearchFoldFunction::registerOn(sqlite3 *connection)
{
    const int code = sqlite3_create_function_v2(connection, sqlName, 2,
                                                SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                                nullptr, containsFolded, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        throw SQLiteError::sqlite(code, QStringLiteral("Unable to register phrase folding"));
    // It reads the tables its arguments name, so neither the schema nor a view may use it.
    const int storedCode = sqlite3_create_function_v2(connection, storedSqlName, 4, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                                      nullptr, storedContainsFolded, nullptr, nullptr, nullptr);
    if (storedCode != SQLITE_OK)
        throw SQLiteError::sqlite(storedCode, QStringLiteral("Unable to register phrase folding"));
}
