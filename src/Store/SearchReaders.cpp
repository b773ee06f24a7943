/*
 * Runs up to count parts of one piece of work at once, part 0 on the calling thread and each other
 * part on a thread of its own. Each part uses a connection kept from earlier calls or opened on
 * first need. All threads are joined before any failure is rethrown.
 */
#include "Store/SearchReaders.h"

#include "Store/SQLiteConnection.h"
#include "Support/CancellationToken.h"
#include "Support/CancellationTokenScope.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <utility>

SearchReaders::SearchReaders(QString databasePath)
    : m_databasePath(std::move(databasePath))
{
}

SearchReaders::~SearchReaders() = default;

void SearchReaders::run(size_t parts, const std::function<void(const SQLiteConnection &, size_t part)> &work)
{
    parts = std::min(parts, count);
    while (m_connections.size() < parts) {
        auto connection = std::make_unique<SQLiteConnection>(m_databasePath, true);
        // A negative cache_size is in KiB, so each reader caches about 16 MiB.
        connection->query(QStringLiteral("PRAGMA cache_size=-16384;"));
        m_connections.push_back(std::move(connection));
    }
    // Taken here, on the calling thread, so every part's scope carries the caller's token.
    const CancellationToken token = CancellationToken::current();
    std::vector<std::exception_ptr> failures(parts);
    const auto runPart = [&](size_t part) {
        const CancellationTokenScope scope(token);
        try {
            work(*m_connections[part], part);
        } catch (...) {
            failures[part] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    for (size_t part = 1; part < parts; ++part)
        threads.emplace_back(runPart, part);
    if (parts > 0)
        runPart(0);
    for (std::thread &thread : threads)
        thread.join();
    // Rethrown in part order, so part 0's failure wins over a later part's, whichever failed
    // first.
    for (const std::exception_ptr &failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}
