#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class SQLiteConnection;

// Read-only connections of their own over the index file, over which one search spreads a
// long full-text walk: each walks its own stretch of rowids on its own thread, so that
// several cores walk the match together. Opened on first use; each keeps a smaller page
// cache than the search connection, so that together they stay within the search side's
// memory.
class SearchReaders {
public:
    static constexpr size_t count = 3;

    explicit SearchReaders(QString databasePath);
    ~SearchReaders();
    SearchReaders(const SearchReaders &) = delete;
    SearchReaders &operator=(const SearchReaders &) = delete;

    // Runs work(connection, part) for each part below `parts` (at most count) at once, each
    // on its own connection and thread, under the calling thread's cancellation token.
    // Returns when every part has ended, rethrowing the first failure.
    void run(size_t parts, const std::function<void(const SQLiteConnection &, size_t part)> &work);

private:
    QString m_databasePath;
    std::vector<std::unique_ptr<SQLiteConnection>> m_connections;
};
