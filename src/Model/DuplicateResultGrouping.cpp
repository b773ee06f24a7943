/*
 * Drops search rows that repeat an identical-copy group already shown, keeping each group's
 * earliest row in the given order.
 */
#include "Model/DuplicateResultGrouping.h"

#include <QSet>

namespace DuplicateResultGrouping {

QList<SearchResult> rows(const QList<SearchResult> &rows, const QHash<qint64, DuplicateMatchInfo> &info,
                         bool enabled)
{
    if (!enabled || info.isEmpty())
        return rows;

    QList<SearchResult> kept;
    kept.reserve(rows.size());
    QSet<DuplicateGroupKey> seen;
    for (const SearchResult &row : rows) {
        if (row.sourceType == SearchSourceType::email) {
            kept.append(row);
            continue;
        }
        const auto entry = info.constFind(row.id);
        if (entry == info.constEnd()) {
            kept.append(row);
            continue;
        }
        // The set grows only when the key is new, so only a group's first row is kept: rows whose
        // keys are A, B, A keep the first two.
        const qsizetype before = seen.size();
        seen.insert(entry->key);
        if (seen.size() != before)
            kept.append(row);
    }
    return kept;
}

}
