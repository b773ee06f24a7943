#pragma once

#include "SearchBenchQueries.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class SQLiteIndexStore;

// Times Boolean searches over generated archives of 10,000 and 100,000 documents kept in
// folders under one data folder; an archive that is missing is generated first.
namespace SearchBenchmarks {

// The searches of one kind of query, timed together, and the texts they were typed as.
struct QueryKind {
    QString name;
    std::vector<SearchBenchQueries::PreparedSearch> searches;
    QStringList texts;
};

// How long `work` took, in milliseconds of the steady clock.
double millisecondsOf(const std::function<void()> &work);

// The folder that holds the archive of `documents` documents.
QString storeFolder(const QString &dataFolder, int documents);

// With `designed`, the stores run the designed statements over the membership table.
void registerAll(const QString &dataFolder, bool designed);

// Registers search/LABEL/KIND for every kind, each timing first visits and second pages of
// its searches over the store that `store` gives when the kind's benchmark starts, and
// search/LABEL/overall with the figures of every kind timed before it.
void registerKinds(const QString &label, const std::function<SQLiteIndexStore &()> &store,
                   const std::vector<QueryKind> &kinds);

}
