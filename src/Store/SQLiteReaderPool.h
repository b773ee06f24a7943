#pragma once

#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <vector>

class SQLiteConnection;

// Read-only connections to the index beside a store's own, so that one statement split
// into disjoint rowid ranges runs on several cores at once. Each range is read in its own
// read transaction, as every statement of a search already is. A connection opens on its
// first use and is then used by one thread at a time; its page cache is smaller than the
// search connection's, since a range's pages are read once per statement and the file's
// pages stay in the system's cache.
class SQLiteReaderPool {
public:
    SQLiteReaderPool(QString databasePath, int connections);
    ~SQLiteReaderPool();
    SQLiteReaderPool(const SQLiteReaderPool &) = delete;
    SQLiteReaderPool &operator=(const SQLiteReaderPool &) = delete;

    // The most parts run() takes: the pool's connections and the caller's own.
    int parts() const { return int(m_connections.size()) + 1; }

    // Runs work(connection, part) for each part in [0, parts): part 0 on `own` in the
    // calling thread, every other one on a connection of the pool, all at once. Every
    // part runs with the caller's current cancellation token as its own. Returns once all
    // have ended, then rethrows the failure of the first part that failed.
    void run(const SQLiteConnection &own, int parts,
             const std::function<void(const SQLiteConnection &, int)> &work);

private:
    const SQLiteConnection &connection(int index);

    QString m_databasePath;
    std::vector<std::unique_ptr<SQLiteConnection>> m_connections;
    QThreadPool m_threads;
};
