#pragma once

#include <sqlite3.h>

#include <atomic>

// A disk that can run out of space, for SQLite: while it lives, it is SQLite's default file
// system and passes every call to the one it replaced, except that once full() is set every
// write fails with SQLITE_FULL, as the system's own file system answers ENOSPC. Reads,
// syncs, locks and shared memory keep working, as they do on a real full disk.
//
// Connections opened while it lives use it, and must be closed before it goes.
class FullDiskFileSystem {
public:
    FullDiskFileSystem();
    ~FullDiskFileSystem();
    FullDiskFileSystem(const FullDiskFileSystem &) = delete;
    FullDiskFileSystem &operator=(const FullDiskFileSystem &) = delete;

    void setFull(bool full) { m_full = full; }
    bool isFull() const { return m_full; }
    // Writes refused since construction.
    int refusedWrites() const { return m_refusedWrites; }

private:
    static int open(sqlite3_vfs *vfs, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags);
    static int write(sqlite3_file *file, const void *data, int amount, sqlite3_int64 offset);

    sqlite3_vfs m_vfs {};
    sqlite3_vfs *m_base = nullptr;
    std::atomic<bool> m_full = false;
    std::atomic<int> m_refusedWrites = 0;
};
