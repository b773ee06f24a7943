#pragma once

#include "Model/IndexPersistenceOperation.h"

#include <QList>
#include <QString>

// A deterministic archive of office documents for search tests: letters, invoices, leases
// and minutes with people's names (many outside ASCII), places and dates, written in
// plain sentences. Document i is modified i days before `newest`, so later documents are
// older, and its text always names the firm "Hofstädter & Søn", which every document of
// the corpus therefore matches. Every 500th document, from document 0 on, is the firm's own
// statement, a PDF named after it.
namespace SearchCorpus {

constexpr double secondsPerDay = 86400;

QString rootPath();

// The upserts of documents 0 to count - 1 under rootPath().
QList<IndexPersistenceOperation> documents(int count, double newest);

}
