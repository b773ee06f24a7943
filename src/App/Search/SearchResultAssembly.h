#pragma once

#include "Model/SearchResult.h"

#include <QHash>
#include <QList>
#include <QStringList>

// How the search model assembles what it publishes after a search: one ordered list of
// rows, the file types offered for narrowing, the rows per type and the highlighted
// terms. Every function reads only its arguments.
namespace SearchResultAssembly {

// The relevance order of rows of any source: a ranked row before an unranked one, the
// lower rank first, then the newer modification date, then the higher id.
bool precedes(const SearchResult &a, const SearchResult &b);

// The file rows in their given order, with the mail rows (sorted stably by `precedes`)
// merged in; on a full tie the mail row comes first.
QList<SearchResult> mergeRelevanceResults(const QList<SearchResult> &files, const QList<SearchResult> &mail);

// The fresh rows, those already in `current` first in their current order (by
// stableIdentity, first occurrence), the others after them in their fresh order.
QList<SearchResult> preservingVisibleOrder(const QList<SearchResult> &current, const QList<SearchResult> &fresh);

// The canonical file types of the file rows (trimmed, upper-case, unique, sorted).
QStringList normalizedAvailableFileTypes(const QList<SearchResult> &rows);

// File rows per trimmed upper-case file type; mail rows and blank types count nowhere.
QHash<QString, qint64> facetTypeCounts(const QList<SearchResult> &rows);

// Each text where it first occurs (exact comparison).
QStringList orderedUniqueStrings(const QStringList &texts);

// Terms with NULs as spaces, white-space runs as one space, trimmed; empty terms and
// repeats dropped.
QStringList normalizedHighlightTerms(const QStringList &terms);

}
