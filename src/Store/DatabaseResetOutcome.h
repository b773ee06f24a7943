#pragma once

#include "Model/SQLiteError.h"

#include <optional>

// What a reset of the index did. Whenever the reset returns, its deletions are committed;
// the compaction that follows it can still fail (a reader holding the write-ahead log,
// too little free space), and that failure is the caller's to report on its own rather
// than as a failed reset.
struct DatabaseResetOutcome {
    std::optional<SQLiteError> compactionFailure;
};
