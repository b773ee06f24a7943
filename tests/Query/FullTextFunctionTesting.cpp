/*
 * Runs one statement with its texts bound and reports SQLite's result code, along with the first
 * row's first column as an integer, text or null value, so tests can see a custom function fail a
 * statement.
 */
#include "FullTextFunctionTesting.h"

#include <sqlite3.h>

StatementOutcome runSingleValue(const FtsTestDatabase &database, const QString &sql, const QStringList &bindings)
{
    sqlite3_stmt *statement = nullptr;
    const QByteArray text = sql.toUtf8();
    StatementOutcome outcome;
    outcome.code = sqlite3_prepare_v2(database.connection(), text.constData(), int(text.size()), &statement, nullptr);
    if (outcome.code != SQLITE_OK)
        return outcome;
    for (int index = 0; index < bindings.size(); ++index) {
        const QByteArray value = bindings[index].toUtf8();
        sqlite3_bind_text(statement, index + 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
    }
    const int step = sqlite3_step(statement);
    if (step == SQLITE_ROW) {
        outcome.code = SQLITE_OK;
        switch (sqlite3_column_type(statement, 0)) {
        case SQLITE_INTEGER:
            outcome.value = qint64(sqlite3_column_int64(statement, 0));
            break;
        case SQLITE_NULL:
            break;
        default:
            outcome.value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)),
                                              sqlite3_column_bytes(statement, 0));
        }
    } else {
        // An extended result code is masked down to its primary code.
        outcome.code = step & 0xFF;
    }
    sqlite3_finalize(statement);
    return outcome;
}
