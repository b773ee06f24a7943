#pragma once

#include <QString>
#include <QStringList>

namespace SearchBenchModelQuery {

// Runs each query through the application's search model over DIR's store, as typing it
// would (debounce included), and prints one JSON line per query once the search and its
// side tasks have ended. The model's console lines go to standard error.
int run(const QString &databasePath, const QStringList &queries);

}
