#pragma once

#include "Indexing/PreparedIndexingResult.h"
#include "Model/DiscoveredFile.h"
#include "Model/IndexPersistenceOperation.h"
#include "Model/OCRPageCheckpoint.h"

#include <QList>

// One batch between its preparations and its write: the store's operations in the order
// they are written, and what the coordinator does with the results once they are stored.
struct PreparedIndexingBatch {
    // One result per file, in the files' order.
    QList<DiscoveredFile> files;
    QList<PreparedIndexingResult> results;
    QList<IndexPersistenceOperation> operations;
    // The operations that change a document's content, not only its last-seen time.
    qint64 contentChanges = 0;
    QList<OCRPageCheckpoint> checkpoints;
};
