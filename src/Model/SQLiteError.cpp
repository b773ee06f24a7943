/*
 * Builds both SQLiteError cases through one private constructor; the message case stores code 0.
 */
#include "Model/SQLiteError.h"

SQLiteError SQLiteError::message(QString text)
{
    return SQLiteError(Kind::message, 0, std::move(text));
}

SQLiteError SQLiteError::sqlite(int code, QString text)
{
    return SQLiteError(Kind::sqlite, code, std::move(text));
}

SQLiteError::SQLiteError(Kind kind, int code, QString text)
    : MaroviError(std::move(text))
    , m_kind(kind)
    , m_code(code)
{
}
