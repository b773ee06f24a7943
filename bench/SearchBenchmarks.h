#pragma once

#include <QString>

// Times Boolean searches over generated archives of 10,000 and 100,000 documents kept in
// folders under one data folder; an archive that is missing is generated first.
namespace SearchBenchmarks {

// The folder that holds the archive of `documents` documents.
QString storeFolder(const QString &dataFolder, int documents);

// With `designed`, the stores run the designed statements over the membership table.
void registerAll(const QString &dataFolder, bool designed);

}
