#pragma once

#include "Model/SearchMode.h"

#include <QString>
#include <QStringList>

// The search bench's commands that run the application's search model itself.
namespace SearchBenchModelQuery {

// Runs each query through the model over the store at databasePath, as typing it in `mode`
// would (debounce included), and prints one JSON line per query once the search and its
// side tasks (spelling suggestion, identical-copy marks, re-rank by meaning and its
// warm-up) have ended; in AI mode the line also holds the plan's queries and its summary.
// The embedding provider is chosen first, as the application does at start-up. The
// model's console lines go to standard error.
int run(const QString &databasePath, const QStringList &queries, SearchMode mode);

// Prints what the model adds to the store's work (end of debounce to commit, less the time
// the store's jobs took, per query kind, over `rounds` rounds of the bench queries after one
// round of warming), how soon a cancelled bundle stops, and the memory that ten loaded
// pages take.
int measure(const QString &databasePath, int rounds);

// Types the first query as the process's first search, then `rounds` rounds of every query
// in turn, each through the model as in run(), and prints one JSON line: the first's
// milliseconds from the end of the debounce to the commit, and for each kind of query
// (from:, to:, words) the p50, p95 and most of the later ones, and the process's peak
// resident memory.
int measureTyped(const QString &databasePath, const QStringList &queries, int rounds);

}
