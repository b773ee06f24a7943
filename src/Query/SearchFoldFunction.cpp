#include "Query/SearchFoldFunction.h"

#include "Model/SQLiteError.h"
#include "Query/FoldedTextSearch.h"
#include "Query/FullTextCallGuard.h"

#include <QString>

#include <sqlite3.h>

#include <memory>
#include <optional>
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

void writeContainsFolded(sqlite3_context *context, sqlite3_value **arguments)
{
    const std::string_view text = textOf(arguments[0]);
    // SQLite keeps the search with the statement while the phrase argument stays the
    // same value (a bound parameter), so the phrase is folded once and the pieces the
    // search remembers serve every row.
    auto *search = static_cast<FoldedTextSearch *>(sqlite3_get_auxdata(context, 1));
    std::optional<FoldedTextSearch> local;
    if (!search) {
        const std::string_view phrase = textOf(arguments[1]);
        auto made = std::make_unique<FoldedTextSearch>(
            QString::fromUtf8(phrase.data(), qsizetype(phrase.size())));
        // On failure SQLite deletes the object at once, so it is asked for again.
        sqlite3_set_auxdata(context, 1, made.release(), &deleteSearch);
        search = static_cast<FoldedTextSearch *>(sqlite3_get_auxdata(context, 1));
        if (!search)
            search = &local.emplace(QString::fromUtf8(phrase.data(), qsizetype(phrase.size())));
    }
    sqlite3_result_int(context, search->isFoundIn(text) ? 1 : 0);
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

}

void SearchFoldFunction::registerOn(sqlite3 *connection)
{
    const int code = sqlite3_create_function_v2(connection, sqlName, 2,
                                                SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                                nullptr, containsFolded, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        throw SQLiteError::sqlite(code, QStringLiteral("Unable to register phrase folding"));
}
