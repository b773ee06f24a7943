#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <variant>
#include <vector>

// One column value of a result row, by the storage class SQLite reported for it:
// NULL, INTEGER, FLOAT, TEXT or BLOB.
using SQLiteValue = std::variant<std::monostate, qint64, double, QString, QByteArray>;

// The values of one result row in the statement's column order. The accessors are
// lenient in one stated way each, so that reading code stays short; callers that must
// tell storage classes apart look at `values` directly.
struct SQLiteRow {
    std::vector<SQLiteValue> values;

    bool isNull(int column) const;
    // INTEGER as it is, FLOAT truncated towards zero, anything else 0.
    qint64 int64(int column) const;
    // Absent for NULL; otherwise as int64().
    std::optional<qint64> optionalInt64(int column) const;
    // FLOAT as it is, INTEGER converted, anything else 0.
    double real(int column) const;
    // TEXT as it is, anything else empty.
    QString text(int column) const;
    // Absent for NULL; otherwise as text().
    std::optional<QString> optionalText(int column) const;
    // BLOB as it is (a zero-length BLOB is empty), anything else empty.
    QByteArray blob(int column) const;
    // Seconds since 1970 from a FLOAT or an INTEGER; absent for NULL and for text.
    std::optional<double> date(int column) const;
};
