#pragma once

#include "Indexing/PreparedIndexingResult.h"
#include "Model/DiscoveredFile.h"
#include "Model/IndexPersistenceOperation.h"
#include "Model/OCRPageCheckpoint.h"

#include <QList>

// One batch between its preparations and its write (or a run of batches that needed nothing
// read, written together): the store's operations in the order they are written, and what
// the coordinator does with the results once they are stored.
struct PreparedIndexingBatch {
    // One result per file, in the files' order.
    QList<DiscoveredFile> files;
    QList<PreparedIndexingResult> results;
    QList<IndexPersistenceOperation> operations;
    // The operations that change a document's content, not only its last-seen time.
    qint64 contentChanges = 0;
    QList<OCRPageCheckpoint> checkpoints;
    // The batches the write covers, as numbers of files in order: each is logged and counted
    // done as if it had been written on its own. Empty for a single batch.
    QList<qsizetype> batchSizes;
};
