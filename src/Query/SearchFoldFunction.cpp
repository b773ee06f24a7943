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
#include <vector>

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

bool isAscii(char byte)
{
    return static_cast<unsigned char>(byte) < 0x80;
}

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

    // 1 or 0 as the row's value holds the phrase, or nothing for a NULL value or row. The
    // search first reads from `startShare` of the text on (a share below 1), where the
    // phrase is expected first; only a text without it there is searched from its start.
    std::optional<bool> holds(sqlite3_int64 row, FoldedTextSearch &search, double startShare)
    {
        const std::optional<int> size = m_reader.open(row);
        if (!size)
            return readWhole(row, search);
        const int start = int(double(*size) * startShare);
        if (start > 0 && searchFrom(start, *size, search))
            return true;
        return searchFrom(0, *size, search);
    }

private:
    // Whether the text from `start` on holds the phrase. A search begins only where
    // folding may restart, at an ASCII byte: what it folds from there is then the end of
    // what the whole text folds to. A first read without one finds nothing.
    bool searchFrom(int start, int size, FoldedTextSearch &search)
    {
        search.begin();
        for (int offset = start; offset < size; offset += storedReadSize) {
            const int count = std::min(storedReadSize, size - offset);
            const int code = m_reader.read(m_buffer, count, offset);
            if (code != SQLITE_OK)
                throw SQLiteError::sqlite(code, QStringLiteral("Unable to read a stored text"));
            std::string_view part(m_buffer, std::size_t(count));
            if (offset == start && start > 0) {
                const auto restart = std::find_if(part.cbegin(), part.cend(), isAscii);
                if (restart == part.cend())
                    return false;
                part.remove_prefix(std::size_t(restart - part.cbegin()));
            }
            if (search.feed(part))
                return true;
        }
        return search.finish();
    }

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

// Up to this many tokens into its column, the phrase's first place is read up to from
// the start: a guess of where it lies would save little.
constexpr int nearStartTokens = 64;
// The guessed start of the phrase's first place, as a share of where the column's mean
// token length would put it: a text's first part may run denser than the whole.
constexpr double startGuessShare = 0.75;

// One call site of a statement: its stored column and phrase, and how many tokens the
// table's tokenizer makes of the phrase.
struct MatchedCall {
    std::string table;
    int column = 0;
    std::string phrase;
    int phraseTokens = 0;
    std::unique_ptr<StoredColumn> stored;
    std::optional<FoldedTextSearch> search;
};

// FTS5 keeps one object per function and statement, which every call site shares.
struct MatchedCalls {
    std::vector<std::unique_ptr<MatchedCall>> calls;
};

void deleteMatchedCalls(void *calls)
{
    delete static_cast<MatchedCalls *>(calls);
}

int countToken(void *context, int flags, const char *, int, int, int)
{
    if (!(flags & FTS5_TOKEN_COLOCATED))
        ++*static_cast<int *>(context);
    return SQLITE_OK;
}

MatchedCall &matchedCall(sqlite3 *connection, const Fts5ExtensionApi *api, Fts5Context *fts, std::string_view table,
                         int column, std::string_view phrase, std::unique_ptr<MatchedCall> &local)
{
    auto *calls = static_cast<MatchedCalls *>(api->xGetAuxdata(fts, 0));
    if (!calls) {
        // On failure FTS5 deletes the object at once, so this call keeps its own.
        if (api->xSetAuxdata(fts, new MatchedCalls, &deleteMatchedCalls) == SQLITE_OK)
            calls = static_cast<MatchedCalls *>(api->xGetAuxdata(fts, 0));
    }
    if (calls) {
        for (const std::unique_ptr<MatchedCall> &call : calls->calls) {
            if (call->column == column && call->table == table && call->phrase == phrase)
                return *call;
        }
    }
    auto call = std::make_unique<MatchedCall>();
    call->table.assign(table);
    call->column = column;
    call->phrase.assign(phrase);
    const int code = api->xTokenize(fts, phrase.data(), int(phrase.size()), &call->phraseTokens, &countToken);
    if (code != SQLITE_OK)
        throw SQLiteError::sqlite(code, QStringLiteral("Unable to read a phrase"));
    // The content table names its columns c0, c1 and so on.
    std::string columnName = std::to_string(column);
    columnName.insert(columnName.begin(), 'c');
    call->stored = std::make_unique<StoredColumn>(connection, call->table, std::move(columnName));
    call->search.emplace(QString::fromUtf8(phrase.data(), qsizetype(phrase.size())));
    if (calls) {
        calls->calls.push_back(std::move(call));
        return *calls->calls.back();
    }
    local = std::move(call);
    return *local;
}

// The first place, in tokens of the column, of the match's phrases as long as the
// literal, or of any of its phrases where none is; nothing where none is in the column.
std::optional<int> firstPlaceInColumn(const Fts5ExtensionApi *api, Fts5Context *fts, int column, int tokens)
{
    const int phraseCount = api->xPhraseCount(fts);
    bool sized = false;
    for (int phrase = 0; phrase < phraseCount && !sized; ++phrase)
        sized = api->xPhraseSize(fts, phrase) == tokens;
    std::optional<int> first;
    for (int phrase = 0; phrase < phraseCount; ++phrase) {
        if (sized && api->xPhraseSize(fts, phrase) != tokens)
            continue;
        Fts5PhraseIter iterator {};
        int instanceColumn = -1;
        int offset = -1;
        const int code = api->xPhraseFirst(fts, phrase, &iterator, &instanceColumn, &offset);
        if (code != SQLITE_OK)
            throw SQLiteError::sqlite(code, QStringLiteral("Unable to read a match"));
        // Instances come column by column, in order, and the column is −1 past the last.
        while (instanceColumn >= 0 && instanceColumn < column)
            api->xPhraseNext(fts, &iterator, &instanceColumn, &offset);
        if (instanceColumn == column && (!first || offset < *first))
            first = offset;
    }
    return first;
}

void writeMatchedContainsFolded(const Fts5ExtensionApi *api, Fts5Context *fts, sqlite3_context *result,
                                sqlite3_value **arguments)
{
    const int column = sqlite3_value_int(arguments[1]);
    std::unique_ptr<MatchedCall> local;
    MatchedCall &call = matchedCall(sqlite3_context_db_handle(result), api, fts, textOf(arguments[0]), column,
                                    textOf(arguments[2]), local);
    // The phrase is most likely first where the match's phrase first is, and a text's
    // tokens spread over it evenly enough to guess the byte from the token.
    double startShare = 0;
    if (const std::optional<int> place = firstPlaceInColumn(api, fts, column, call.phraseTokens);
        place && *place >= nearStartTokens) {
        int columnTokens = 0;
        const int code = api->xColumnSize(fts, column, &columnTokens);
        if (code != SQLITE_OK)
            throw SQLiteError::sqlite(code, QStringLiteral("Unable to read a match"));
        if (columnTokens > *place)
            startShare = startGuessShare * double(*place) / double(columnTokens);
    }
    const std::optional<bool> found = call.stored->holds(api->xRowid(fts), *call.search, startShare);
    if (found)
        sqlite3_result_int(result, *found ? 1 : 0);
    else
        sqlite3_result_null(result);
}

void matchedContainsFolded(const Fts5ExtensionApi *api, Fts5Context *fts, sqlite3_context *result,
                           int argumentCount, sqlite3_value **arguments)
{
    if (!api || !fts || !result)
        return;
    if (argumentCount != 3) {
        sqlite3_result_null(result);
        return;
    }
    for (int argument = 0; argument < argumentCount; ++argument) {
        if (sqlite3_value_type(arguments[argument]) == SQLITE_NULL) {
            sqlite3_result_null(result);
            return;
        }
    }
    FullTextCallGuard::function(result, [&] { writeMatchedContainsFolded(api, fts, result, arguments); });
}

}

void SearchFoldFunction::registerOn(sqlite3 *connection)
{
    const int code = sqlite3_create_function_v2(connection, sqlName, 2,
                                                SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                                nullptr, containsFolded, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        throw SQLiteError::sqlite(code, QStringLiteral("Unable to register phrase folding"));
}

void SearchFoldFunction::registerMatchedOn(fts5_api *api)
{
    const int code = api->xCreateFunction(api, matchedSqlName, nullptr, &matchedContainsFolded, nullptr);
    if (code != SQLITE_OK)
        throw SQLiteError::sqlite(code, QStringLiteral("Unable to register phrase folding"));
}
