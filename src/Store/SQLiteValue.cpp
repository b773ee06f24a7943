/*
 * Accessors over a SQLiteRow's variant values. Each reads its column through values.at, so a
 * column past the row's end throws std::out_of_range.
 */
#include "Store/SQLiteValue.h"

bool SQLiteRow::isNull(int column) const
{
    return std::holds_alternative<std::monostate>(values.at(column));
}

qint64 SQLiteRow::int64(int column) const
{
    const SQLiteValue &value = values.at(column);
    if (const auto *integer = std::get_if<qint64>(&value))
        return *integer;
    if (const auto *real = std::get_if<double>(&value))
        return static_cast<qint64>(*real);
    return 0;
}

std::optional<qint64> SQLiteRow::optionalInt64(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return int64(column);
}

double SQLiteRow::real(int column) const
{
    const SQLiteValue &value = values.at(column);
    if (const auto *real = std::get_if<double>(&value))
        return *real;
    if (const auto *integer = std::get_if<qint64>(&value))
        return static_cast<double>(*integer);
    return 0;
}

QString SQLiteRow::text(int column) const
{
    if (const auto *text = std::get_if<QString>(&values.at(column)))
        return *text;
    return {};
}

std::optional<QString> SQLiteRow::optionalText(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return text(column);
}

QByteArray SQLiteRow::blob(int column) const
{
    if (const auto *blob = std::get_if<QByteArray>(&values.at(column)))
        return *blob;
    return {};
}

// Unlike real(), a text or blob here gives no value rather than 0, so a date stored as text reads
// as absent.
std::optional<double> SQLiteRow::date(int column) const
{
    const SQLiteValue &value = values.at(column);
    if (const auto *real = std::get_if<double>(&value))
        return *real;
    if (const auto *integer = std::get_if<qint64>(&value))
        return static_cast<double>(*integer);
    return std::nullopt;
}
