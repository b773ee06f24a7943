#pragma once

#include "Support/CancellationToken.h"

#include <qcoro/qcorotask.h>

#include <QtGlobal>

#include <memory>

class SQLiteIndexStore;

// Copies the index's vocabulary into the store's vocabulary cache, one first-character
// bucket per store call, each in background work. Between buckets it checks the token and
// lets the event loop run, so indexing writes on the same connection wait for one bucket
// at most. Returns the number of terms copied. Cancellation (CancellationError) keeps the
// buckets already copied: the next rebuild resumes after them.
//
// Callers ask vocabularyCacheNeedsRebuild() first; this starts a rebuild whatever the
// state of the cache. `store` is the write connection.
QCoro::Task<qint64> rebuildVocabularyCache(std::shared_ptr<SQLiteIndexStore> store, CancellationToken token);
