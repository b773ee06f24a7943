#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <concepts>
#include <optional>
#include <variant>

struct sqlite3_stmt;

// A value that can be bound as a statement parameter, and the one place that decides
// how each kind of value is stored:
//   text          TEXT, its whole UTF-8 encoding, NUL characters included
//   byte string   BLOB; an empty one is a zero-length BLOB, never NULL
//   date, double  REAL (dates are seconds since 1970 with fraction)
//   integer       INTEGER
//   absent value  NULL
// Booleans are refused at compile time: callers say 0 or 1 themselves, as the schema does.
class SQLiteBindable {
public:
    SQLiteBindable(std::nullopt_t) { }
    SQLiteBindable(const QString &text)
        : m_value(Text{text.toUtf8()})
    {
    }
    SQLiteBindable(const char *utf8)
        : m_value(Text{QByteArray(utf8)})
    {
    }
    SQLiteBindable(const QByteArray &bytes)
        : m_value(Blob{bytes})
    {
    }
    SQLiteBindable(double real)
        : m_value(real)
    {
    }
    template<std::integral Integer>
        requires(!std::same_as<Integer, bool>)
    SQLiteBindable(Integer integer)
        : m_value(static_cast<qint64>(integer))
    {
    }
    SQLiteBindable(bool) = delete;

    template<typename Value>
    SQLiteBindable(const std::optional<Value> &value)
    {
        if (value)
            *this = SQLiteBindable(*value);
    }

    bool isNull() const { return std::holds_alternative<std::monostate>(m_value); }

    // Binds the value at the 1-based parameter index; returns SQLite's result code.
    // SQLite copies text and bytes, so the value need not outlive the statement.
    int bind(sqlite3_stmt *statement, int index) const;

private:
    struct Text {
        QByteArray utf8;
    };
    struct Blob {
        QByteArray bytes;
    };
    std::variant<std::monostate, Text, Blob, double, qint64> m_value;
};
