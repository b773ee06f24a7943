#pragma once

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

// A disk that can start failing, for SQLite: while it lives, it is SQLite's default file
// system and passes every call to the one it replaced, except that after failWrites(code)
// every write fails with that code: SQLITE_FULL as a full disk answers (the system's own
// file system turns ENOSPC into it), SQLITE_IOERR_WRITE as a failing one. Reads, syncs,
// locks and shared memory keep working, as they do on a real full disk. failWrites(SQLITE_OK)
// gives the space back; failNextWrite(code) fails the next write only, as a passing fault
// does. holdWrites() makes every write wait on the disk until
// releaseWrites(), so that a test can see what goes on while a transaction is being
// written. A hold ends on its own after 30 seconds, so that code that waits for its own
// write fails its test instead of hanging.
//
// Connections opened while it lives use it, and must be closed before it goes.
class FailingDiskFileSystem {
public:
    FailingDiskFileSystem();
    ~FailingDiskFileSystem();
    FailingDiskFileSystem(const FailingDiskFileSystem &) = delete;
    FailingDiskFileSystem &operator=(const FailingDiskFileSystem &) = delete;

    void failWrites(int code) { m_failure = code; }
    void failNextWrite(int code) { m_nextFailure = code; }
    // Writes refused since construction.
    int refusedWrites() const { return m_refusedWrites; }

    void holdWrites();
    // Whether a write is held now, or comes to be within timeout.
    bool waitForHeldWrite(std::chrono::milliseconds timeout);
    // Lets the held writes go on, failing them when failWrites() was called meanwhile.
    void releaseWrites();

private:
    static int open(sqlite3_vfs *vfs, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags);
    static int write(sqlite3_file *file, const void *data, int amount, sqlite3_int64 offset);

    sqlite3_vfs m_vfs {};
    sqlite3_vfs *m_base = nullptr;
    std::atomic<int> m_failure = SQLITE_OK;
    std::atomic<int> m_nextFailure = SQLITE_OK;
    std::atomic<int> m_refusedWrites = 0;
    std::mutex m_holdMutex;
    std::condition_variable m_holdChanged;
    bool m_holding = false;
    int m_heldWrites = 0;
};
