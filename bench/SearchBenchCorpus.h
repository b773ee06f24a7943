#pragma once

#include "Model/IndexPersistenceOperation.h"

#include <QString>

#include <functional>

// A deterministic law firm's document archive for measuring search: letters, pleadings,
// invoices, leases, transcripts and scans of ten years, 1 to 50 KB of text each, in
// several file types. Words follow a Zipf-like spread over a vocabulary of everyday
// English, legal terms and phrases, people's and places' names (many outside ASCII) and a
// long tail of rare words; dates, amounts and matter numbers are sprinkled through. The
// same index always gives the same document, whatever the size of the archive.
namespace SearchBenchCorpus {

// The database file of a store kept in `folder`, named as the application names it.
QString databasePath(const QString &folder);

// The upsert of document `index`, as the indexer hands it to the store; its dates are
// counted back from `newest` (seconds since 1970).
IndexPersistenceOperation document(int index, double newest);

struct GenerationReport {
    int documents = 0;
    qint64 textBytes = 0;
    double seconds = 0;
};

using DocumentMaker = std::function<IndexPersistenceOperation(int index, double newest)>;

// Creates a store in `folder` and writes documents 0 to count - 1 (made by `make`, the
// archive's own by default) through the store's persistence batches, 20 upserts per batch
// as the indexer sends them. `progress` hears the number written after each thousand.
// Throws when `folder` already holds a database, so a store is never mixed with another.
GenerationReport generate(const QString &folder, int count, const std::function<void(int written)> &progress,
                          const DocumentMaker &make = document);

}
