#pragma once

#include "Model/IndexPersistenceOperation.h"
#include "Model/OCRPageCheckpoint.h"
#include "Support/DebugLogLevel.h"

#include <QString>

#include <exception>
#include <optional>

// What the indexing decision made of one discovered file: at most one write for the
// store, one log line, and the signals its caller acts on after the write.
struct PreparedIndexingResult {
    std::optional<IndexPersistenceOperation> operation;
    QString logMessage;
    DebugLogLevel logLevel = DebugLogLevel::info;
    // Pages nobody needs once operation is stored; the caller removes them after the write.
    std::optional<OCRPageCheckpoint> completedOCRCheckpoint;
    // The file's content is not on this computer; it was left for a later scan.
    bool deferredOnlineOnly = false;
    // The worker's host went before the file's extraction ended: nothing is known against
    // the file, and the caller has it tried again.
    bool interrupted = false;
    // Set only for a full disk, a database error or a journal that cannot be written:
    // the caller stops the whole batch with it instead of failing one file.
    std::exception_ptr storageError;
};
