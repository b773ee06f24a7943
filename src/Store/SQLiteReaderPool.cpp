#include "Store/SQLiteReaderPool.h"

#include "Store/SQLiteConnection.h"
#include "Support/CancellationToken.h"
#include "Support/CancellationTokenScope.h"

#include <sqlite3.h>

#include <cassert>
#include <exception>
#include <latch>

namespace {

// 4 MiB of page cache per connection of the pool (a negative cache_size counts KiB): up to
// seven of them beside the search connection's own, within the search side's memory.
constexpr const char *poolCacheSize = "PRAGMA cache_size=-4096;";

}

SQLiteReaderPool::SQLiteReaderPool(QString databasePath, int connections)
    : m_databasePath(std::move(databasePath))
    , m_connections(std::size_t(std::max(connections, 0)))
{
    m_threads.setMaxThreadCount(std::max(connections, 1));
}

SQLiteReaderPool::~SQLiteReaderPool()
{
    m_threads.waitForDone();
}

const SQLiteConnection &SQLiteReaderPool::connection(int index)
{
    std::unique_ptr<SQLiteConnection> &slot = m_connections[std::size_t(index)];
    if (!slot) {
        auto opened = std::make_unique<SQLiteConnection>(m_databasePath, true);
        SQLiteConnection::execute(QString::fromLatin1(poolCacheSize), opened->handle());
        slot = std::move(opened);
    }
    return *slot;
}

void SQLiteReaderPool::run(const SQLiteConnection &own, int parts,
                           const std::function<void(const SQLiteConnection &, int)> &work)
{
    assert(parts >= 1 && parts <= this->parts());
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(parts));
    // Connections open here, in the calling thread, so that a failure to open is this
    // call's and no thread is left waiting for it.
    for (int part = 1; part < parts; ++part)
        connection(part - 1);
    const CancellationToken token = CancellationToken::current();
    std::latch ended(parts - 1);
    for (int part = 1; part < parts; ++part) {
        const SQLiteConnection *reader = m_connections[std::size_t(part - 1)].get();
        m_threads.start([&, part, token, reader] {
            const CancellationTokenScope scope(token);
            try {
                work(*reader, part);
            } catch (...) {
                failures[std::size_t(part)] = std::current_exception();
            }
            ended.count_down();
        });
    }
    try {
        work(own, 0);
    } catch (...) {
        failures[0] = std::current_exception();
    }
    ended.wait();
    for (const std::exception_ptr &failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}
