#include "Query/SearchFoldFunction.h"

#include "Model/SQLiteError.h"
#include "Query/SearchTextFolding.h"

#include <sqlite3.h>

namespace {

bool isAscii(const unsigned char *bytes, int count)
{
    for (int i = 0; i < count; ++i) {
        if (bytes[i] >= 0x80)
            return false;
    }
    return true;
}

void fold(sqlite3_context *context, int argumentCount, sqlite3_value **arguments)
{
    if (argumentCount != 1 || sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *bytes = sqlite3_value_text(arguments[0]);
    const int count = sqlite3_value_bytes(arguments[0]);
    if (!bytes) {
        sqlite3_result_error_nomem(context);
        return;
    }
    // ASCII text only changes in letter case, which LIKE already ignores; returning it
    // unchanged spares a copy of every plain-text document.
    if (isAscii(bytes, count)) {
        sqlite3_result_text(context, reinterpret_cast<const char *>(bytes), count, SQLITE_TRANSIENT);
        return;
    }
    const QByteArray folded =
        foldSearchText(QString::fromUtf8(reinterpret_cast<const char *>(bytes), count)).toUtf8();
    sqlite3_result_text64(context, folded.constData(), sqlite3_uint64(folded.size()), SQLITE_TRANSIENT,
                          SQLITE_UTF8);
}

}

void SearchFoldFunction::registerOn(sqlite3 *connection)
{
    const int code = sqlite3_create_function_v2(connection, sqlName, 1,
                                                SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                                nullptr, fold, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        throw SQLiteError::sqlite(code, QStringLiteral("Unable to register phrase folding"));
}
