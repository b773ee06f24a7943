#pragma once

#include "Model/MaroviError.h"

// The index store's error. It has two cases: `message`, a sentence of the store's own,
// and `sqlite`, a result code from SQLite together with SQLite's message (or the
// store's sentence for the failed step). Only the message is ever shown; the code is
// for callers that must tell corruption or interruption apart from other failures.
class SQLiteError : public MaroviError {
public:
    enum class Kind { message, sqlite };

    static SQLiteError message(QString text);
    static SQLiteError sqlite(int code, QString text);

    using MaroviError::message;

    Kind kind() const noexcept { return m_kind; }
    // SQLite's result code, as SQLite reported it (extended codes stay extended);
    // 0 for the `message` case, which carries none.
    int code() const noexcept { return m_code; }

private:
    SQLiteError(Kind kind, int code, QString text);

    Kind m_kind;
    int m_code;
};
