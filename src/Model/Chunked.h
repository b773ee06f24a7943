#pragma once

#include <QList>

// Consecutive slices of `size` elements, in order, the last possibly shorter. An empty
// list gives no slices; a size of 0 or less gives the whole list as one slice. The store
// binds long lists of ids this way, a statement per slice.
template<typename T>
QList<QList<T>> chunked(const QList<T> &list, qsizetype size)
{
    if (list.isEmpty())
        return {};
    if (size <= 0)
        return {list};
    QList<QList<T>> slices;
    slices.reserve(list.size() / size + (list.size() % size != 0 ? 1 : 0));
    // Stepping by what is left rather than by `size` keeps a huge size from overflowing.
    for (qsizetype start = 0; start < list.size(); start += slices.last().size())
        slices.append(list.mid(start, size));
    return slices;
}
