#include "Store/SQLiteBindable.h"

#include <sqlite3.h>

namespace {

template<class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

}

int SQLiteBindable::bind(sqlite3_stmt *statement, int index) const
{
    return std::visit(
        Overloaded{
            [&](std::monostate) { return sqlite3_bind_null(statement, index); },
            // The byte length, not -1: a text that holds a NUL character keeps what follows it.
            [&](const Text &text) {
                return sqlite3_bind_text64(statement, index, text.utf8.constData(),
                                           static_cast<sqlite3_uint64>(text.utf8.size()), SQLITE_TRANSIENT,
                                           SQLITE_UTF8);
            },
            // A zero-length BLOB, not NULL: sqlite3_bind_blob binds NULL for a null pointer.
            [&](const Blob &blob) {
                if (blob.bytes.isEmpty())
                    return sqlite3_bind_zeroblob(statement, index, 0);
                return sqlite3_bind_blob64(statement, index, blob.bytes.constData(),
                                           static_cast<sqlite3_uint64>(blob.bytes.size()), SQLITE_TRANSIENT);
            },
            [&](double real) { return sqlite3_bind_double(statement, index, real); },
            [&](qint64 integer) { return sqlite3_bind_int64(statement, index, integer); },
        },
        m_value);
}
