#pragma once

#include "Store/SQLiteBindable.h"
#include "Store/SQLiteValue.h"

#include <QStringList>

#include <limits>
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

// Limits and offsets arrive unchecked from callers (limits of "everything" included), so
// the row counts derived from them stop at the largest count instead of overflowing. Both
// arguments are at least 0.
inline qint64 saturatingSum(qint64 a, qint64 b)
{
    qint64 sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<qint64>::max() : sum;
}

// The column's value when it exists and has the storage class of T, else null.
template<typename T>
const T *valueAt(const SQLiteRow &row, size_t column)
{
    return column < row.values.size() ? std::get_if<T>(&row.values[column]) : nullptr;
}

}
