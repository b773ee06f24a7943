#pragma once

#include "Model/SQLiteError.h"

#include <optional>

// What a reset of the index did. Whenever the reset returns, its deletions are committed;
// the compaction that follows it can still fail (a reader holding the write-ahead log,
// too little free space), and that failure is the caller's to report on its own rather
// than as a failed reset.
struct DatabaseResetOutcome {
    std::optional<SQLiteError> compactionFailure;
    // The old database was too damaged to be emptied: its files were moved aside and a new
    // database took its name. Other connections to it, the read-only stores, still read
    // the old files until they are opened again.
    bool replacedDamagedDatabase = false;
};
