#pragma once

#include "Store/SQLiteBindable.h"
#include "Store/SQLiteValue.h"

#include <QStringList>

#include <vector>

// The search statements bind set queries and filters, whose values are all text, and read
// their columns by storage class: a column of another kind is treated as absent, so the
// row or the entry it would have made is skipped rather than misread.
namespace SearchStatementValues {

inline std::vector<SQLiteBindable> textBindings(const QStringList &texts)
{
    std::vector<SQLiteBindable> bindings;
    bindings.reserve(static_cast<size_t>(texts.size()));
    for (const QString &text : texts)
        bindings.emplace_back(text);
    return bindings;
}

// The column's value when it exists and has the storage class of T, else null.
template<typename T>
const T *valueAt(const SQLiteRow &row, size_t column)
{
    return column < row.values.size() ? std::get_if<T>(&row.values[column]) : nullptr;
}

}
